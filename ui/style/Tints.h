#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <functional>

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
// The primary text colour of a window.
QColor text(const QPalette& palette);
// The accent colour: the palette's highlight, made lighter or darker where it would not stand out
// against the window (a dark style's deep blue on dark grey).
QColor accent(const QPalette& palette);
// The contrast ratio of two colours (1 to 21; text wants 4.5, symbols and large text 3).
double contrast(const QColor& a, const QColor& b);
// `tint` moved towards `toward` just far enough for a contrast of 3:1 against `background`.
QColor readableOn(const QColor& tint, const QColor& background, const QColor& toward);
// A meaning colour on a selected row: keeps its hue where it still reads on the highlight, else
// moves towards the highlighted-text colour.
QColor onHighlight(const QColor& tint, const QPalette& palette);

// A colour worked out from a palette (the meaning colours above).
using Tint = QColor (*)(const QPalette&);
// The palette a widget's own colours are worked out from: its parent's (the widget's own may carry
// a colour set from it), or its own for a window.
QPalette inherited(const QWidget* widget);
// Runs `apply` now and again whenever the widget's palette or style changes, so that colours set
// on it follow a switch between light and dark.
void follow(QWidget* widget, std::function<void()> apply);
// Runs `apply` whenever the widget's palette or style changes (a view that redraws its colours
// in its own refresh).
void whenChanged(QWidget* widget, std::function<void()> apply);
// `color` at the given opacity, for the tinted backgrounds of tiles and banners.
QColor withAlpha(QColor color, double opacity);

// Fills the widget with a rounded rectangle of `color` (the tinted boxes of the summary).
void fillRounded(QWidget* widget, const QColor& color, qreal radius);

} // namespace Tints
