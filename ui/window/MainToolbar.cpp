/*
 * Builds the toolbar's buttons once and afterwards only changes their text, icon, visibility and
 * enabled state. Clicks go straight to the model, or to the settings callback; the buttons don't
 * change themselves but wait for the observer's next signal, which leads to refresh(). Each button
 * carries two properties that the helpers rely on: its symbol's name, for drawing the icon again,
 * and its toolbar action, for showing or hiding it.
 */
#include "ui/window/MainToolbar.h"

#include "display/Fmt.h"
#include "platform/AppPaths.h"
#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QAction>
#include <QMenu>
#include <QSizePolicy>
#include <QToolButton>

#include <fmt/format.h>

namespace {

// The symbol's name is kept on the button, so that a refresh that changes just the text, such as a
// percentage, doesn't make the icon anew. A new button has no such property, reads as an empty
// name and therefore gets its icon at the first call.
void setFace(QToolButton* button, const QString& title, const char* symbol, const QString& help) {
    button->setText(title);
    if (button->property("symbol").toString() != QLatin1String(symbol)) {
        button->setIcon(Symbols::icon(symbol, button->palette()));
        button->setProperty("symbol", QLatin1String(symbol));
    }
    button->setToolTip(help);
}

// Only the last part of the videos path is named: "/home/me/Videos" gives "Videos/Quorrin
// Probeclips".
QString probeClipHelp() {
    const std::string videos = platform::AppPaths::current().videosDir.filename().string();
    // The folder's name is the user's own: shown as written.
    return Text::plainToolTip(QStringLiteral("60 Sekunden der ausgewählten Datei mit den aktuellen Einstellungen "
                                             "erzeugen – zum Testen am Fernseher (landet in ") +
                              Text::q(videos) + QStringLiteral("/Quorrin Probeclips)"));
}

} // namespace

MainToolbar::MainToolbar(ModelObserver& observer, std::function<void()> openSettings, QWidget* parent)
    : QToolBar(parent), model_(observer.model()), openSettings_(std::move(openSettings)) {
    setObjectName(QStringLiteral("mainToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // setFace() skips a symbol it has already drawn, so icons in the old colours would stay
    // without this.
    Tints::whenChanged(this, [this] { retintIcons(); });

    chooseFolder_ = addButton("chooseFolder", this);
    setFace(chooseFolder_, QStringLiteral("Ordner wählen"), "folder.badge.plus",
            QStringLiteral("Ordner mit Videos wählen (Strg+O)"));
    connect(chooseFolder_, &QToolButton::clicked, this, [this] { model_.chooseFolder(); });

    rescan_ = addButton("rescan", this);
    setFace(rescan_, QStringLiteral("Neu analysieren"), "arrow.clockwise",
            QStringLiteral("Ordner neu einlesen (Strg+R)"));
    connect(rescan_, &QToolButton::clicked, this, [this] { model_.rescan(); });

    settings_ = addButton("openSettings", this);
    setFace(settings_, QStringLiteral("Einstellungen"), "gearshape",
            QStringLiteral("Allgemeine Einstellungen (Strg+,)"));
    connect(settings_, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a toolbar made without a callback ignores the
        // click.
        if (openSettings_) {
            openSettings_();
        }
    });

    // Takes up the spare width and so pushes the buttons added after it to the trailing end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    sampling_ = addButton("sampling", this);
    setFace(sampling_, QStringLiteral("Genau schätzen"), "gauge.with.dots.needle.67percent",
            QStringLiteral("Kodiert je Datei einige 10-Sekunden-Abschnitte mit den echten Einstellungen und "
                           "misst Größe, Tempo und Qualität. Klick: 6 Dateien, Pfeil: mehr Optionen"));
    // In this mode the button's face still emits clicked, which measures 6 files, and only the
    // arrow opens the menu.
    sampling_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(sampling_);
    const std::pair<const char*, std::optional<int>> counts[] = {
        {"3 Dateien messen", 3}, {"6 Dateien messen", 6}, {"12 Dateien messen", 12},
        {"Alle Dateien messen", std::nullopt}};
    for (const auto& [title, count] : counts) {
        menu->addAction(QString::fromUtf8(title), this,
                        [this, count = count] { model_.startSampling(count, std::nullopt); });
    }
    sampling_->setMenu(menu);
    connect(sampling_, &QToolButton::clicked, this, [this] { model_.startSampling(6, std::nullopt); });

    stopSampling_ = addButton("stopSampling", this);
    connect(stopSampling_, &QToolButton::clicked, this, [this] { model_.stop(); });

    probeClip_ = addButton("probeClip", this);
    // One button starts and stops the clip. The activity is read at the click and not taken from
    // the label, so the model's state at that moment decides.
    connect(probeClip_, &QToolButton::clicked, this, [this] {
        if (model_.activity().is(Activity::Kind::probeClip)) {
            model_.stop();
        } else {
            model_.makeProbeClip();
        }
    });

    convert_ = addButton("convert", this);
    setFace(convert_, QStringLiteral("Konvertieren"), "play.fill",
            QStringLiteral("Alle angehakten Dateien mit den aktuellen Einstellungen konvertieren"));
    connect(convert_, &QToolButton::clicked, this, [this] { model_.startConversion(); });

    pause_ = addButton("pause", this);
    connect(pause_, &QToolButton::clicked, this, [this] { model_.togglePause(); });

    stop_ = addButton("stop", this);
    setFace(stop_, QStringLiteral("Stopp"), "stop.fill",
            QStringLiteral("Abbrechen – die gerade bearbeiteten Dateien bleiben unverändert"));
    connect(stop_, &QToolButton::clicked, this, [this] { model_.stop(); });

    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges& changes) {
        // While a scan runs every control stays locked: its progress and its results change nothing here.
        const bool scanning = model_.activity().is(Activity::Kind::scanning);
        // Only repeated progress within a scan is skipped. The first change after the scan begins
        // still refreshes, because shownScanning_ is false then, and so locks the controls; the
        // first one after its end does too, because scanning is false, and unlocks them. Changed
        // rows or other fields refresh even during a scan.
        const bool progressOnly = !changes.set.rowsChanged && changes.set.onlyActivityAmongFields();
        if (scanning && shownScanning_ && progressOnly) {
            return;
        }
        shownScanning_ = scanning;
        refresh();
    });
    refresh();
}

// In a QToolBar a widget is shown and hidden through the action that addWidget() returns. The
// button carries that action along as a property, so showFace() needs no second member for each
// button.
QToolButton* MainToolbar::addButton(const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    QAction* action = addWidget(button);
    button->setProperty("toolbarAction", QVariant::fromValue(static_cast<QObject*>(action)));
    return button;
}

// Leaves the action alone when its visibility is already right, since refresh() comes here at each
// progress step.
void MainToolbar::showFace(QToolButton* button, bool shown) {
    auto* action = qobject_cast<QAction*>(button->property("toolbarAction").value<QObject*>());
    if (action != nullptr && action->isVisible() != shown) {
        action->setVisible(shown);
    }
}

void MainToolbar::refresh() {
    const Activity& activity = model_.activity();
    const bool busy = model_.isBusy();

    chooseFolder_->setEnabled(!busy && model_.tools().has_value());
    rescan_->setEnabled(!busy && model_.rootURL().has_value());

    const bool sampling = activity.is(Activity::Kind::sampling);
    // The two share one place: exactly one of them is visible, depending on whether sampling runs.
    showFace(sampling_, !sampling);
    showFace(stopSampling_, sampling);
    if (sampling) {
        setFace(stopSampling_,
                Text::q(fmt::format("Stichproben stoppen ({}/{})", activity.done(), activity.total())),
                "stop.circle", QStringLiteral("Messung beenden – bisherige Stichproben bleiben erhalten"));
    }
    sampling_->setEnabled(!busy && !model_.items().empty());

    if (activity.is(Activity::Kind::probeClip)) {
        setFace(probeClip_,
                QStringLiteral("Probeclip ") + Text::q(Fmt::percent(activity.fraction())) +
                    QStringLiteral(" – abbrechen"),
                "xmark.circle", QString());
        // Stays enabled although the model is at work, because the button is now the way to stop
        // the clip.
        probeClip_->setEnabled(true);
    } else {
        setFace(probeClip_, QStringLiteral("Probeclip"), "film", probeClipHelp());
        // While other work runs no file is looked up, and the null pointer locks the button.
        // Otherwise it takes a selected file whose info() is present.
        const FileItemPtr selected = busy ? nullptr : model_.selectedItem();
        probeClip_->setEnabled(selected != nullptr && selected->info() != nullptr);
    }

    const bool converting = activity.is(Activity::Kind::converting);
    // Start gives way to pause and stop as long as a conversion runs. The start button's enabled
    // state isn't touched meanwhile; it is worked out again by the refresh that brings the button
    // back.
    showFace(convert_, !converting);
    showFace(pause_, converting);
    showFace(stop_, converting);
    if (converting) {
        if (model_.isPaused()) {
            setFace(pause_, QStringLiteral("Fortsetzen"), "play.fill",
                    QStringLiteral("Konvertierung fortsetzen"));
        } else {
            setFace(pause_, QStringLiteral("Pause"), "pause.fill",
                    QStringLiteral("Konvertierung anhalten (ffmpeg wird eingefroren, nichts geht verloren)"));
        }
    } else {
        // The totals walk every file: only worth it when the button could be enabled.
        convert_->setEnabled(!busy && model_.totals().actionable > 0);
    }
}

// Goes by the stored names, so each icon keeps the symbol it shows at the moment. Tool buttons
// without a name are passed over, such as the extension button that Qt itself puts into a toolbar.
void MainToolbar::retintIcons() {
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QByteArray symbol = button->property("symbol").toString().toLatin1();
        if (!symbol.isEmpty()) {
            button->setIcon(Symbols::icon(std::string_view(symbol.constData(), std::size_t(symbol.size())), palette()));
        }
    }
}
