/*
 * Builds three fixed groups once and fills them from the model in refresh(). The two check boxes
 * write their setting as soon as they are toggled. The view does not listen to the model itself:
 * it refreshes when built and whenever it is shown, and otherwise refresh() has to be called from
 * outside. The address part is the only one that is torn down and rebuilt, by refresh() or by a
 * timer that runs while the view is visible and the status page is on. The width is fixed, and the
 * height follows the wrapped texts through fitHeight().
 */
#include "ui/settings/AppSettingsView.h"

#include "model/AppModel.h"
#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"
#include "ui/settings/QRCodeView.h"
#include "ui/settings/ToolVersion.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = Text::label(text, Text::Style::caption, true, parent);
    Text::setTint(label, Tints::secondary);
    return label;
}

QGroupBox* section(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

// A web address as a link that opens in the browser; anything else as plain text.
QWidget* pageLink(const QString& address, QWidget* parent) {
    // Strict parsing takes the address as it stands and repairs nothing. QUrl turns the scheme
    // into lower case, so the comparison also accepts capitals.
    const QUrl url(address, QUrl::StrictMode);
    const bool isWebAddress = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!isWebAddress) {
        QLabel* label = Text::label(address, Text::Style::body, false, parent);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    }
    auto* link = new QPushButton(address, parent);
    link->setObjectName(QStringLiteral("pageLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    QFont font = link->font();
    font.setWeight(QFont::Medium);
    link->setFont(font);
    Tints::follow(link, [link] {
        const QString sheet = QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                  .arg(Tints::accent(Tints::inherited(link)).name());
        // Setting a style sheet restyles the button even if the text is the same, so an unchanged
        // one is not set again.
        if (link->styleSheet() != sheet) {
            link->setStyleSheet(sheet);
        }
    });
    // The lambda holds its own copy of the address, and the connection ends with the button, which
    // is deleted at the next rebuild.
    QObject::connect(link, &QPushButton::clicked, link, [url] { QDesktopServices::openUrl(url); });
    return link;
}

} // namespace

AppSettingsView::AppSettingsView(AppModel& model, PageAddresses pageAddresses, std::function<void()> revealLog,
                                 QWidget* parent)
    : QWidget(parent), model_(model), pageAddresses_(std::move(pageAddresses)), revealLog_(std::move(revealLog)) {
    setObjectName(QStringLiteral("appSettingsView"));
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(buildSleepSection());
    column->addWidget(buildStatusPageSection());
    column->addWidget(buildToolsSection());
    // The network may change while the window is open: its addresses are asked for again.
    addressTimer_ = new QTimer(this);
    addressTimer_->setObjectName(QStringLiteral("addressRefresh"));
    addressTimer_->setInterval(addressRefreshInterval);
    connect(addressTimer_, &QTimer::timeout, this, [this] { rebuildAddresses(); });
    // The view is not visible yet, so this fills it without starting the timer; showEvent() does
    // that.
    refresh();
}

QWidget* AppSettingsView::buildSleepSection() {
    QGroupBox* box = section(QStringLiteral("Während der Konvertierung"), this);
    preventSleep_ = new QCheckBox(QStringLiteral("Ruhezustand des Computers während der Konvertierung deaktivieren"), box);
    preventSleep_->setObjectName(QStringLiteral("preventSleep"));
    connect(preventSleep_, &QCheckBox::toggled, this, [this](bool on) {
        model_.updateSettings([on](ConversionSettings& settings) { settings.preventSleep = on; });
    });
    box->layout()->addWidget(preventSleep_);
    box->layout()->addWidget(caption(QStringLiteral("Der Computer schläft nicht ein, solange konvertiert oder gemessen "
                                                    "wird – auch wenn die Einstellung mitten im Lauf geändert wird. "
                                                    "Der Bildschirm darf sich trotzdem ausschalten."),
                                     box));
    return box;
}

QWidget* AppSettingsView::buildStatusPageSection() {
    QGroupBox* box = section(QStringLiteral("Fortschritt auf dem Handy"), this);
    statusPage_ = new QCheckBox(QStringLiteral("Fortschritt im Heimnetz als Webseite anzeigen"), box);
    statusPage_->setObjectName(QStringLiteral("statusPage"));
    connect(statusPage_, &QCheckBox::toggled, this, [this](bool on) {
        model_.updateSettings([on](ConversionSettings& settings) { settings.statusPage = on; });
    });
    box->layout()->addWidget(statusPage_);
    // The holder keeps its place in the group for good and only its content changes. Hidden, it
    // takes neither room nor spacing.
    addressHolder_ = new QWidget(box);
    addressLayout_ = new QVBoxLayout(addressHolder_);
    addressLayout_->setContentsMargins(0, 0, 0, 0);
    addressHolder_->hide();
    box->layout()->addWidget(addressHolder_);
    return box;
}

QWidget* AppSettingsView::buildToolsSection() {
    auto* box = new QGroupBox(QStringLiteral("ffmpeg"), this);
    auto* form = new QFormLayout(box);
    program_ = Text::label(QString(), Text::Style::body, true, box);
    program_->setObjectName(QStringLiteral("ffmpegProgram"));
    program_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version_ = Text::label(QString(), Text::Style::body, false, box);
    version_->setObjectName(QStringLiteral("ffmpegVersion"));
    auto* reveal = new QPushButton(QStringLiteral("Im Dateimanager zeigen"), box);
    reveal->setObjectName(QStringLiteral("revealLog"));
    reveal->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(reveal, &QPushButton::clicked, this, [this] {
        // An empty function would throw when called; without one the button simply does nothing.
        if (revealLog_) {
            revealLog_();
        }
    });
    form->addRow(QStringLiteral("Programm"), program_);
    form->addRow(QStringLiteral("Version"), version_);
    form->addRow(QStringLiteral("Protokoll"), reveal);
    return box;
}

void AppSettingsView::refresh() {
    const ConversionSettings& settings = model_.settings();
    {
        // The boxes are connected by `toggled`, which setChecked() emits too. Unblocked, showing a
        // stored value would write it back to the model in the middle of the refresh.
        const QSignalBlocker quiet(preventSleep_);
        preventSleep_->setChecked(settings.preventSleep);
    }
    {
        const QSignalBlocker quiet(statusPage_);
        statusPage_->setChecked(settings.statusPage);
    }
    const auto& tools = model_.tools();
    program_->setText(tools ? Text::q(tools->ffmpeg.string()) : QStringLiteral("nicht gefunden"));
    version_->setText(Text::q(shortToolVersion(tools ? std::optional<std::string_view>(tools->version) : std::nullopt)));
    rebuildAddresses();
    // Comes after the rebuild, so the new height already counts the addresses and does not wait
    // for the next layout request.
    fitHeight();
    followAddresses();
}

void AppSettingsView::followAddresses() {
    // Only while there are addresses to show and someone to see them.
    const bool wanted = isVisible() && model_.settings().statusPage;
    // start() on a running timer begins its interval anew. Without the isActive() test, refreshes
    // in quick succession would keep putting off the next look at the addresses.
    if (wanted && !addressTimer_->isActive()) {
        addressTimer_->start();
    } else if (!wanted) {
        addressTimer_->stop();
    }
}

// Works out what should be shown, compares it with what is shown, and replaces the content only if
// they differ. Returns true when something changed, also when the old content went and nothing
// took its place.
bool AppSettingsView::rebuildAddresses() {
    AddressBlock wanted;
    if (model_.settings().statusPage) {
        // An error of the server comes before the addresses, which are then not even asked for.
        // With the status page switched off, both stay empty and the block disappears.
        if (const auto& error = model_.statusServerError()) {
            wanted.error = *error;
        } else if (pageAddresses_) {
            wanted.urls = pageAddresses_(model_.statusPagePort());
        }
    }
    // Rebuilt only when something else is to be shown: the QR code stays as long as its address.
    if (shown_ == wanted) {
        return false;
    }
    shown_ = wanted;
    if (addresses_ != nullptr) {
        addressLayout_->removeWidget(addresses_);
        // Deletes the old block at once with everything in it, so old and new never share the
        // layout. The pointer has to be cleared: a return without new content would otherwise
        // leave it dangling for the next rebuild to delete again.
        delete addresses_;
        addresses_ = nullptr;
    }
    // Stays hidden unless showAddresses() is reached, which covers the case without any address.
    addressHolder_->hide();
    if (const auto& error = wanted.error) {
        addresses_ = new QWidget(this);
        addresses_->setObjectName(QStringLiteral("statusServerError"));
        auto* row = new QHBoxLayout(addresses_);
        row->setContentsMargins(0, 0, 0, 0);
        auto* symbol = new QLabel(addresses_);
        symbol->setObjectName(QStringLiteral("statusServerErrorSymbol"));
        QLabel* text = Text::label(Text::q(*error), Text::Style::caption, true, addresses_);
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        Symbols::setTinted(symbol, "exclamationmark.triangle", 14, Tints::orange);
        Text::setTint(text, Tints::orange);
        showAddresses();
        return true;
    }
    const std::vector<std::string>& urls = wanted.urls;
    if (urls.empty()) {
        return true;
    }
    addresses_ = new QWidget(this);
    addresses_->setObjectName(QStringLiteral("pageAddresses"));
    auto* row = new QHBoxLayout(addresses_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // make() can return null; the texts then stand alone in the row.
    if (QRCodeView* code = QRCodeView::make(urls.front(), addresses_)) {
        row->addWidget(code, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(Text::label(QStringLiteral("Mit der Handykamera scannen oder im Browser eingeben:"),
                                 Text::Style::body, true, addresses_));
    texts->addWidget(pageLink(Text::q(urls.front()), addresses_), 0, Qt::AlignLeft);
    // Two addresses at most are shown: the first as QR code and link, the second as selectable
    // text. Further ones are left out.
    if (urls.size() >= 2) {
        QLabel* fallback = caption(QStringLiteral("Falls das nicht klappt: ") + Text::q(urls[1]), addresses_);
        fallback->setObjectName(QStringLiteral("fallbackAddress"));
        fallback->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(fallback);
    }
    texts->addWidget(caption(QStringLiteral("Über Teilen → „Zum Home-Bildschirm“ wird die Seite zum App-Symbol. "
                                            "Sie aktualisiert sich von selbst, funktioniert im selben WLAN wie der "
                                            "Computer und kann nichts steuern."),
                             addresses_));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    showAddresses();
    return true;
}

void AppSettingsView::showAddresses() {
    // Adding the block to this layout also makes it a child of the holder, though it was created
    // as a child of the view. addresses_ must be set before this call.
    addressLayout_->addWidget(addresses_);
    addressHolder_->show();
    // A layout shows a new child of a visible parent only later; a snapshot may be taken before that.
    addresses_->show();
}

void AppSettingsView::fitHeight() {
    // Fixed at its width, as tall as the wrapped texts need.
    layout()->activate();
    const int height = layout()->totalHeightForWidth(fixedWidth);
    // setFixedHeight() sets both limits, so both are compared. Leaving an equal height alone also
    // lets the chain from layout request to fitHeight() come to rest.
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
}

bool AppSettingsView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A part that came or went (the addresses) changes the inner layouts' sizes only once they
    // have been laid out again: then the view takes its new height, smaller as well as larger.
    if (event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return handled;
}

void AppSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view already counts as visible here, so followAddresses() at the end of refresh() can
    // start the timer.
    refresh(); // the addresses may have changed since the last look; follows them while shown
}

void AppSettingsView::hideEvent(QHideEvent* event) {
    // A refresh() while the view is hidden does not start the timer again, because
    // followAddresses() asks for visibility.
    addressTimer_->stop();
    QWidget::hideEvent(event);
}
