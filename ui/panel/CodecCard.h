#pragma once

#include "engine/media/ConversionOptions.h"

#include <QAbstractButton>

class QLabel;

// One selectable card per codec choice: a radio mark, the codec's title and its summary (or why the
// found ffmpeg cannot produce it). A click assigns its codec, also when it is already the chosen one.
class CodecCard final : public QAbstractButton {
    Q_OBJECT
public:
    CodecCard(VideoCodecChoice codec, QWidget* parent = nullptr);

    VideoCodecChoice codec() const { return codec_; }
    // Selected, and whether the found ffmpeg can encode it (an unsupported card takes no clicks).
    void setState(bool selected, bool supported);
    bool isSelected() const { return selected_; }
    QString summaryText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The selection mark in its colour of the current palette.
    void tintMark();
    VideoCodecChoice codec_;
    bool selected_ = false;
    bool supported_ = true;
    QLabel* mark_;
    QLabel* summary_;
};
