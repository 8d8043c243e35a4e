#pragma once

#include "ui/shell/ModelObserver.h"

#include <QScrollArea>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class CodecCard;
class LanguageList;
class PanelSection;
class SegmentedPicker;

// The conversion settings beside the work area: audio tracks, video codec, quality, target
// resolution, output. Every control writes exactly one settings field per user action and only
// follows the model otherwise; while the model works the whole panel is locked.
class SettingsPanel final : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPanel(ModelObserver& observer, QWidget* parent = nullptr);

    void refresh();
    // The panel is never narrower than `width`, nor than its content needs under the current
    // style and font (it scrolls only vertically).
    void setLeastWidth(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The orange warning under the output choice, when one applies.
    std::optional<QString> outputWarning() const;

private:
    void fitWidth();
    void write(const std::function<void(ConversionSettings&)>& change);
    // During a scan only the counts of the found tracks change: they follow the probe results with
    // each update, and only the texts whose numbers changed are written.
    void refreshCounts();

    AppModel& model_;
    int leastWidth_ = 0;
    QWidget* body_;
    LanguageList* languages_;
    QWidget* unknownBlock_;
    SegmentedPicker* unknownAudio_;
    QLabel* unknownNote_;
    QCheckBox* dropCommentary_;
    QCheckBox* convertLossless_;
    QLabel* losslessDetail_;
    std::array<CodecCard*, 3> codecs_{};
    SegmentedPicker* quality_;
    QLabel* qualityExplanation_;
    QLabel* vmafLine_;
    PanelSection* resolutionSection_;
    QComboBox* resolution_;
    QRadioButton* replaceOriginal_;
    QRadioButton* separateFolder_;
    QLabel* outputWarning_;
    SegmentedPicker* container_;
    SegmentedPicker* parallelJobs_;
    // The counts the texts show; -1 before the first refresh.
    int shownUnknown_ = -1;
    int shownLossless_ = -1;
};
