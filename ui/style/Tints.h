#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// The meaning colours of the window: green for what is kept or saved, orange for what needs a look
// or is converted, red for errors, blue for re-encoded video, the secondary colour for minor text.
// Each has a lighter variant that stays readable on a dark palette.
namespace Tints {

bool isDark(const QPalette& palette);
QColor green(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);
QColor blue(const QPalette& palette);
QColor secondary(const QPalette& palette);
// The accent colour (the palette's highlight).
QColor accent(const QPalette& palette);
// `color` at the given opacity, for the tinted backgrounds of tiles and banners.
QColor withAlpha(QColor color, double opacity);

// Fills the widget with a rounded rectangle of `color` (the tinted boxes of the summary).
void fillRounded(QWidget* widget, const QColor& color, qreal radius);

} // namespace Tints
