/*
 * Builds the settings column and keeps it in step with the model. A user action goes through
 * write() into AppModel::updateSettings(); the observer's change signal leads back to refresh(),
 * which sets the controls from the stored settings, or to refreshCounts() alone while a scan
 * delivers results. Check boxes, radio buttons, segmented pickers and the combo box are connected
 * by signals that setting them from code does not emit, so refresh() never writes back what it has
 * just read. Choices travel as positions in allCases, translated by indexOf() and caseAt(). The
 * minimum width is worked out anew whenever the body's layout, the style or the font changes.
 */
#include "ui/panel/SettingsPanel.h"

#include "display/Fmt.h"
#include "ui/panel/CodecCard.h"
#include "ui/panel/LanguageList.h"
#include "ui/panel/PanelSection.h"
#include "ui/panel/ReservedHeightLabel.h"
#include "ui/panel/ScrollSafeComboBox.h"
#include "ui/panel/SegmentedPicker.h"
#include "ui/panel/WrappingCheckBox.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace {

// The titles stand in the order of allCases<E>(), so the position of an entry in a picker or combo
// box is the index that caseAt() expects. Sorting or filtering this list would make the controls
// write the wrong values.
template <class E> QStringList titles() {
    QStringList list;
    for (E value : allCases<E>()) {
        list << Text::q(title(value));
    }
    return list;
}

// -1 for a value that is not among the cases: a SegmentedPicker then keeps its selection, and a
// combo box shows none.
template <class E> int indexOf(E value) {
    const auto& cases = allCases<E>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The index has to lie within allCases<E>(), as nothing is checked here. The callers pass
// positions reported by controls that were filled from titles<E>().
template <class E> E caseAt(int index) {
    return allCases<E>()[static_cast<std::size_t>(index)];
}

QLabel* secondaryCaption(const QString& text, QWidget* parent) {
    QLabel* label = Text::label(text, Text::Style::caption, true, parent);
    Text::setTint(label, Tints::secondary);
    return label;
}

// Makes a text below a check box part of its label: a click on the text clicks the box.
class LabelOfToggle final : public QObject {
public:
    // The text is the parent of this filter and deletes it along with itself. The toggle is held
    // as a plain pointer and has to live as long as the text can receive clicks.
    LabelOfToggle(QLabel* text, QAbstractButton* toggle) : QObject(text), toggle_(toggle) {
        text->installEventFilter(this);
        text->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* release = static_cast<QMouseEvent*>(event);
        const auto* text = static_cast<QWidget*>(watched);
        // Behaves like a button: only a left release inside the text counts, so a press can still
        // be dragged off and let go without effect. Locked boxes and texts do not react.
        if (release->button() == Qt::LeftButton && text->rect().contains(release->position().toPoint()) &&
            toggle_->isEnabled() && text->isEnabled()) {
            // click() emits `clicked`, the signal through which the setting is written.
            // setChecked() would only move the check mark and leave the model unchanged.
            toggle_->click();
            return true;
        }
        return false;
    }

private:
    QAbstractButton* toggle_;
};

} // namespace

SettingsPanel::SettingsPanel(ModelObserver& observer, QWidget* parent)
    : QScrollArea(parent), model_(observer.model()) {
    setObjectName(QStringLiteral("settingsPanel"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width left for the content constant, however tall it
    // grows, and lets fitWidth() add the bar's width without asking whether it is showing.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // Without a parent at first; setWidget() at the end of the constructor hands it to the scroll
    // area, which then owns it.
    body_ = new QWidget;
    body_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    // Audio tracks.
    auto* audio = new PanelSection(QStringLiteral("Tonspuren behalten"), "speaker.wave.2", body_);
    languages_ = new LanguageList(QStringLiteral("Erst einen Ordner analysieren."),
                                  [this] { return model_.settings().audioLanguages; },
                                  [this](std::set<std::string> codes) {
                                      // The set is moved into the settings, so this change can
                                      // deliver it only once.
                                      write([&](ConversionSettings& s) { s.audioLanguages = std::move(codes); });
                                  },
                                  audio);
    audio->content()->addWidget(languages_);
    audio->content()->addWidget(secondaryCaption(
        QStringLiteral("Hat eine Datei keine der gewählten Sprachen, bleiben alle ihre Tonspuren erhalten."), audio));
    // Caption, picker and note share one holder, so that refreshCounts() shows or hides all three
    // with a single call.
    unknownBlock_ = new QWidget(audio);
    auto* unknownColumn = new QVBoxLayout(unknownBlock_);
    unknownColumn->setContentsMargins(0, 0, 0, 0);
    unknownColumn->setSpacing(4);
    unknownColumn->addWidget(Text::label(QStringLiteral("Spuren ohne Sprachkennung"), Text::Style::body, false, unknownBlock_));
    unknownAudio_ = new SegmentedPicker(titles<UnknownAudioPolicy>(), unknownBlock_);
    unknownAudio_->setObjectName(QStringLiteral("unknownAudio"));
    connect(unknownAudio_, &SegmentedPicker::picked, this, [this](int index) {
        write([&](ConversionSettings& s) { s.unknownAudio = caseAt<UnknownAudioPolicy>(index); });
    });
    unknownColumn->addWidget(unknownAudio_);
    unknownNote_ = Text::label(QString(), Text::Style::caption, true, unknownBlock_);
    unknownNote_->setObjectName(QStringLiteral("unknownNote"));
    Text::setTint(unknownNote_, Tints::orange);
    unknownColumn->addWidget(unknownNote_);
    audio->content()->addWidget(unknownBlock_);
    dropCommentary_ = new WrappingCheckBox(QStringLiteral("Kommentar- und Audiodeskriptionsspuren entfernen"), audio);
    dropCommentary_->setObjectName(QStringLiteral("dropCommentary"));
    // `clicked` and not `toggled`: the setChecked() in refresh() emits `toggled` as well, and
    // every refresh that changed the box would then write to the model again.
    connect(dropCommentary_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ConversionSettings& s) { s.dropCommentary = on; }); });
    audio->content()->addWidget(dropCommentary_);
    convertLossless_ = new WrappingCheckBox(QStringLiteral("Verlustfreie Tonspuren in E-AC3 umwandeln"), audio);
    convertLossless_->setObjectName(QStringLiteral("convertLosslessAudio"));
    connect(convertLossless_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ConversionSettings& s) { s.convertLosslessAudio = on; }); });
    audio->content()->addWidget(convertLossless_);
    losslessDetail_ = secondaryCaption(QString(), audio);
    losslessDetail_->setObjectName(QStringLiteral("losslessDetail"));
    losslessDetail_->setContentsMargins(22, 0, 0, 0);
    // No pointer needs to be kept, since the filter belongs to losslessDetail_.
    new LabelOfToggle(losslessDetail_, convertLossless_);
    audio->content()->addWidget(losslessDetail_);
    column->addWidget(audio);

    // Video codec.
    auto* codec = new PanelSection(QStringLiteral("Video-Codec"), "film", body_);
    // The loop runs over the three slots of codecs_, so allCases<VideoCodecChoice>() must hold at
    // least three cases. A fourth codec would get no card until the array in the header grows too.
    for (std::size_t i = 0; i < codecs_.size(); ++i) {
        const VideoCodecChoice choice = allCases<VideoCodecChoice>()[i];
        codecs_[i] = new CodecCard(choice, codec);
        // `choice` is captured by value because it ends with each turn of the loop, while the
        // connection stays.
        connect(codecs_[i], &CodecCard::clicked, this,
                [this, choice] { write([&](ConversionSettings& s) { s.codec = choice; }); });
        codec->content()->addWidget(codecs_[i]);
    }
    column->addWidget(codec);

    // Quality.
    auto* quality = new PanelSection(QStringLiteral("Qualität"), "sparkles", body_);
    quality_ = new SegmentedPicker(titles<QualityLevel>(), quality);
    quality_->setObjectName(QStringLiteral("quality"));
    quality_->setAccessibleName(QStringLiteral("Qualität"));
    connect(quality_, &SegmentedPicker::picked, this, [this](int index) {
        write([&](ConversionSettings& s) { s.quality = caseAt<QualityLevel>(index); });
    });
    quality->content()->addWidget(quality_);
    QStringList explanations;
    for (QualityLevel level : allCases<QualityLevel>()) {
        explanations << Text::q(explanation(level));
    }
    // Room for the longest explanation: switching the level moves nothing below it.
    qualityExplanation_ = new ReservedHeightLabel(explanations, quality);
    qualityExplanation_->setFont(Text::font(Text::Style::callout, qualityExplanation_->font()));
    qualityExplanation_->setObjectName(QStringLiteral("qualityExplanation"));
    quality->content()->addWidget(qualityExplanation_);
    vmafLine_ = secondaryCaption(QString(), quality);
    vmafLine_->setObjectName(QStringLiteral("vmafLine"));
    quality->content()->addWidget(vmafLine_);
    column->addWidget(quality);

    // Target resolution.
    resolutionSection_ = new PanelSection(QStringLiteral("Zielauflösung"), "arrow.down.right.and.arrow.up.left", body_);
    resolution_ = new ScrollSafeComboBox(resolutionSection_);
    resolution_->setObjectName(QStringLiteral("resolution"));
    resolution_->setAccessibleName(QStringLiteral("Auflösung"));
    resolution_->addItems(titles<TargetResolution>());
    // `activated` comes only from a choice of the user. `currentIndexChanged` would also answer
    // the setCurrentIndex() in refresh().
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        write([&](ConversionSettings& s) { s.resolution = caseAt<TargetResolution>(index); });
    });
    resolutionSection_->content()->addWidget(resolution_);
    column->addWidget(resolutionSection_);

    // Output.
    auto* output = new PanelSection(QStringLiteral("Ausgabe"), "square.and.arrow.down", body_);
    // The group is exclusive by default: checking one of the two buttons unchecks the other.
    // refresh() relies on this.
    auto* modes = new QButtonGroup(output);
    replaceOriginal_ = new QRadioButton(Text::q(title(OutputMode::replaceOriginal)), output);
    replaceOriginal_->setObjectName(QStringLiteral("replaceOriginal"));
    separateFolder_ = new QRadioButton(Text::q(title(OutputMode::separateFolder)), output);
    separateFolder_->setObjectName(QStringLiteral("separateFolder"));
    modes->addButton(replaceOriginal_);
    modes->addButton(separateFolder_);
    connect(replaceOriginal_, &QRadioButton::clicked, this, [this] {
        write([](ConversionSettings& s) { s.outputMode = OutputMode::replaceOriginal; });
    });
    connect(separateFolder_, &QRadioButton::clicked, this, [this] {
        write([](ConversionSettings& s) { s.outputMode = OutputMode::separateFolder; });
    });
    output->content()->addWidget(replaceOriginal_);
    output->content()->addWidget(separateFolder_);
    outputWarning_ = Text::label(QString(), Text::Style::caption, true, output);
    outputWarning_->setObjectName(QStringLiteral("outputWarning"));
    Text::setTint(outputWarning_, Tints::orange);
    output->content()->addWidget(outputWarning_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setContentsMargins(0, 4, 0, 0);
    container_ = new SegmentedPicker(titles<OutputContainer>(), output);
    container_->setObjectName(QStringLiteral("container"));
    connect(container_, &SegmentedPicker::picked, this, [this](int index) {
        write([&](ConversionSettings& s) { s.container = caseAt<OutputContainer>(index); });
    });
    // The segments count from 0 and the jobs from 1: a click on "3" reports index 2 and stores 3.
    // refresh() takes the 1 off again.
    parallelJobs_ = new SegmentedPicker({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}, output);
    parallelJobs_->setObjectName(QStringLiteral("parallelJobs"));
    connect(parallelJobs_, &SegmentedPicker::picked, this, [this](int index) {
        write([&](ConversionSettings& s) { s.parallelJobs = index + 1; });
    });
    grid->addWidget(Text::label(QStringLiteral("Container"), Text::Style::body, false, output), 0, 0);
    grid->addWidget(container_, 0, 1);
    grid->addWidget(Text::label(QStringLiteral("Gleichzeitig"), Text::Style::body, false, output), 1, 0);
    grid->addWidget(parallelJobs_, 1, 1);
    // The pickers take all spare width; the captions keep what they need.
    grid->setColumnStretch(1, 1);
    output->content()->addLayout(grid);
    column->addWidget(output);
    // Takes up the spare height of a tall window, so the sections stay together at the top.
    column->addStretch(1);

    // Filled before the scroll area first measures it: every text is then measured once, as shown.
    refresh();
    setWidget(body_);
    body_->installEventFilter(this);
    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges& changes) {
        // Progress ticks of a run change nothing the panel shows.
        const bool files = changes.hasFilePart(FilePart::info);
        const bool other = changes.has(AppModel::Field::settings) || changes.has(AppModel::Field::tools) ||
                           changes.has(AppModel::Field::storage) || changes.has(AppModel::Field::items);
        const bool scanning = model_.activity().is(Activity::Kind::scanning);
        // The last condition catches the start of a scan: the model is busy but the body still
        // enabled, true == false fails, and the full refresh() locks the panel. Later updates find
        // false on both sides and take the short way.
        if (scanning && !other && body_->isEnabled() == !model_.isBusy()) {
            // Only the counts can have changed, and only with new probe results.
            if (files) {
                refreshCounts();
            }
        } else if (files || other || changes.has(AppModel::Field::activity)) {
            // A change of the activity alone is enough to come here, because the start and the end
            // of work lock and unlock the controls.
            refresh();
        }
    });
}

void SettingsPanel::setLeastWidth(int width) {
    leastWidth_ = width;
    fitWidth();
}

// The horizontal bar is switched off, so content wider than the view could not be reached; the
// minimum therefore covers the body, the vertical bar and both frame edges. With a least width of
// 320, a body of 310, a bar of 14 and no frame, 324 wins over 320.
void SettingsPanel::fitWidth() {
    const int content = body_->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    const int width = std::max(leastWidth_, content);
    // Setting a minimum makes the surrounding layout work again, so an unchanged one is left
    // alone.
    if (minimumWidth() != width) {
        setMinimumWidth(width);
    }
}

bool SettingsPanel::eventFilter(QObject* watched, QEvent* event) {
    // The body gets a LayoutRequest when the size needs of something inside it change, for example
    // when a note appears or a text is replaced.
    if (watched == body_ && event->type() == QEvent::LayoutRequest) {
        fitWidth();
    }
    // The scroll area watches its widget through this same filter to follow its size. The event
    // has to be passed on, or the scroll range would no longer fit the content.
    return QScrollArea::eventFilter(watched, event);
}

// Style and font decide the width of the scroll bar and of the texts. The base class goes first,
// so that fitWidth() measures with the new state.
void SettingsPanel::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        fitWidth();
    }
}

// Many of the changes capture arguments of their handler by reference, so they must have run by
// the time this call returns. They must not be stored for later.
void SettingsPanel::write(const std::function<void(ConversionSettings&)>& change) {
    model_.updateSettings(change);
}

// Warns only when all of this is known to hold: the storage is a network drive, it has no recycle
// bin, and originals are to be replaced. While the storage is still unknown there is no warning.
// The emptiness test has to stay first, as the later ones read the value.
std::optional<QString> SettingsPanel::outputWarning() const {
    const std::optional<StorageLocation>& storage = model_.storage();
    if (!storage || !storage->isNetwork() || storage->hasRecycleBin ||
        model_.settings().outputMode != OutputMode::replaceOriginal) {
        return std::nullopt;
    }
    return QStringLiteral("Achtung: Das Netzlaufwerk hat keinen Papierkorb – das Original wird nach "
                          "erfolgreicher Prüfung endgültig gelöscht.");
}

// The language list is handed its counts on every call, the two texts only when their number
// differs from the one shown. The remembered numbers start at -1, so the first call writes both
// texts even for a count of 0.
void SettingsPanel::refreshCounts() {
    languages_->present(model_.languageCounts(false), model_.settings().audioLanguages);
    const int unknown = model_.unknownAudioFileCount();
    if (unknown != shownUnknown_) {
        shownUnknown_ = unknown;
        // From one file on. At 0 the note is still rewritten, but it is hidden together with the
        // picker.
        unknownBlock_->setVisible(unknown >= 1);
        unknownNote_->setText(Text::q(fmt::format("{} Dateien haben keine Spur in den gewählten Sprachen, "
                                                  "aber Spuren ohne Kennung. „Nur Standardspur“ "
                                                  "behält die als Standard markierte – bei deutschen "
                                                  "Releases meist Deutsch. Vorher per Probeclip anhören.",
                                                  unknown)));
    }
    const int lossless = model_.losslessTrackCount();
    if (lossless != shownLossless_) {
        shownLossless_ = lossless;
        // The fixed sentence is followed by the count or by the remark that there is none: 12
        // gives " Betrifft 12 Spuren.", 0 the other ending.
        losslessDetail_->setText(QStringLiteral("TrueHD, DTS-HD MA, FLAC, PCM → E-AC3 640 kbit/s (max. 5.1). "
                                                "Spart viel, klingt praktisch gleich.") +
                                 (lossless >= 1 ? Text::q(fmt::format(" Betrifft {} Spuren.", lossless))
                                                : QStringLiteral(" Keine solchen Spuren gefunden.")));
    }
}

void SettingsPanel::refresh() {
    const ConversionSettings& settings = model_.settings();
    // Locking the body locks everything in it, while the scroll area itself stays enabled and can
    // still be scrolled. Enabling a single control further down does not lift this lock, because a
    // child of a disabled widget stays disabled.
    body_->setEnabled(!model_.isBusy());

    refreshCounts();
    unknownAudio_->setCurrent(indexOf(settings.unknownAudio));
    dropCommentary_->setChecked(settings.dropCommentary);
    convertLossless_->setChecked(settings.convertLosslessAudio);

    const std::optional<Tools>& tools = model_.tools();
    for (CodecCard* card : codecs_) {
        // As long as the tools are unknown, each codec counts as supported; only known tools can
        // rule one out.
        card->setState(settings.codec == card->codec(), !tools || tools->supports(card->codec()));
    }

    const bool keepVideo = settings.codec == VideoCodecChoice::keepVideo;
    quality_->setCurrent(indexOf(settings.quality));
    // With the video kept as it is, quality and resolution have no say. Their stored values remain
    // and are still shown, ready for a change back to another codec.
    quality_->setEnabled(!keepVideo);
    qualityExplanation_->setText(Text::q(explanation(settings.quality)));
    vmafLine_->setText(QStringLiteral("Ziel ca. VMAF ") + Text::q(Fmt::number(vmafTarget(settings.quality), 1)) +
                       QStringLiteral(" · der CRF-Wert wird je Datei so gemessen, dass das Ziel erreicht wird."));
    resolutionSection_->setEnabled(!keepVideo);
    if (resolution_->currentIndex() != indexOf(settings.resolution)) {
        resolution_->setCurrentIndex(indexOf(settings.resolution));
    }

    // The checked button of an exclusive group ignores setChecked(false). On a change from
    // replacing to a separate folder, this line therefore does nothing yet; the next one checks
    // the other button and thereby unchecks this one.
    replaceOriginal_->setChecked(settings.outputMode == OutputMode::replaceOriginal);
    separateFolder_->setChecked(settings.outputMode == OutputMode::separateFolder);
    const std::optional<QString> warning = outputWarning();
    outputWarning_->setVisible(warning.has_value());
    outputWarning_->setText(warning.value_or(QString()));
    container_->setCurrent(indexOf(settings.container));
    // Only the display is clamped, not the stored setting: 0 lights the first segment, 9 the
    // fourth, since 9 becomes 4 and then index 3.
    parallelJobs_->setCurrent(std::clamp(settings.parallelJobs, 1, 4) - 1);
}
