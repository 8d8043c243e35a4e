#include "ui/style/Tints.h"

#include <QPainter>

namespace Tints {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {
QColor pick(const QPalette& palette, QRgb light, QRgb dark) {
    return QColor(isDark(palette) ? dark : light);
}
} // namespace

QColor green(const QPalette& palette) { return pick(palette, 0x1e8e3e, 0x5bd176); }
QColor orange(const QPalette& palette) { return pick(palette, 0xc25e00, 0xffa64d); }
QColor red(const QPalette& palette) { return pick(palette, 0xc5221f, 0xff6b63); }
QColor blue(const QPalette& palette) { return pick(palette, 0x1a5fd0, 0x6aa6ff); }

QColor secondary(const QPalette& palette) {
    // Halfway between text and background: readable, yet clearly minor, on either palette.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    return QColor((text.red() * 3 + window.red() * 2) / 5, (text.green() * 3 + window.green() * 2) / 5,
                  (text.blue() * 3 + window.blue() * 2) / 5);
}

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void fillRounded(QWidget* widget, const QColor& color, qreal radius) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(widget->rect(), radius, radius);
}

} // namespace Tints
