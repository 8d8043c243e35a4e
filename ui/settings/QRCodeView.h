#pragma once

#include "ui/settings/QrMatrix.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <string_view>

// The QR code of a text for a phone's camera: a 110 × 110 image of sharp modules on a white rounded
// card with 6 points of padding. Each module covers a whole number of device pixels, so nothing is
// smoothed at any scale.
class QRCodeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int imageSide = 110;
    static constexpr int padding = 6;
    static constexpr int cornerRadius = 6;

    // The view of the text's code; null when the text cannot be encoded (then nothing is shown).
    static QRCodeView* make(std::string_view text, QWidget* parent = nullptr);

    // The code drawn into a square of `side` device pixels: one light module of quiet zone around it,
    // each module the same whole number of pixels, centred. Light is white, dark is black.
    static QImage render(const QrMatrix& matrix, int side);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRCodeView(QrMatrix matrix, QWidget* parent);
    QrMatrix matrix_;
};
