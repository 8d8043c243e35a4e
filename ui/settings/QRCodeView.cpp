/*
 * Shows a text as a QR code on a white card of fixed size. make encodes first and creates the
 * widget only when there is a matrix, so a view holds one from construction on. Each paint renders
 * that matrix anew through render, which counts in device pixels and needs no widget.
 */
#include "ui/settings/QRCodeView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QRCodeView* QRCodeView::make(std::string_view text, QWidget* parent) {
    auto matrix = QrMatrix::encode(text);
    if (!matrix) {
        return nullptr;
    }
    return new QRCodeView(std::move(*matrix), parent);
}

QRCodeView::QRCodeView(QrMatrix matrix, QWidget* parent) : QWidget(parent), matrix_(std::move(matrix)) {
    setObjectName(QStringLiteral("qrCode"));
    const int side = imageSide + 2 * padding;
    setFixedSize(side, side);
}

QSize QRCodeView::sizeHint() const {
    const int side = imageSide + 2 * padding;
    return {side, side};
}

QImage QRCodeView::render(const QrMatrix& matrix, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int modules = matrix.size + 2; // with the quiet zone
    // With side 110 and a 21-module code, 23 squares get 4 pixels each; the 18 left over make the
    // offset 9 + 4 = 13. The minimum of 1 keeps modules visible when the code has more of them
    // than side has pixels, at the cost of cropped edges.
    const int module = std::max(1, side / modules);
    const int offset = (side - module * modules) / 2 + module;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < matrix.size; ++row) {
        for (int column = 0; column < matrix.size; ++column) {
            if (matrix.isDark(row, column)) {
                painter.fillRect(offset + column * module, offset + row * module, module, module, Qt::black);
            }
        }
    }
    return image;
}

void QRCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(card, Qt::white);

    // Drawn at the device's own pixels and placed unscaled.
    const qreal ratio = devicePixelRatioF();
    // Rounded down, so the image never exceeds its 110 points: ratio 1.25 gives 137 pixels, not
    // 138.
    const int side = static_cast<int>(std::floor(imageSide * ratio));
    QImage image = render(matrix_, side);
    image.setDevicePixelRatio(ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(padding, padding), image);
}
