#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include "ui/style/Tints.h"

#include <string_view>
#include <vector>

// The symbols of the window, named as the views name them ("folder.badge.plus"). Each maps to a
// freedesktop icon-theme name; where the theme has none (and always on the offscreen platform) a
// bundled drawing stands in.
namespace Symbols {

// The theme name for a symbol; empty when the theme has no fitting icon.
std::string_view themeName(std::string_view symbol);
// Every symbol of the table (for the check that each has its bundled drawing).
const std::vector<std::string_view>& names();

// The application's own icon (theme first, then the bundled one).
QIcon appIcon();

// The theme's icon, else the bundled one.
QIcon icon(std::string_view symbol);
// The theme's icon, else the bundled drawing in the palette's secondary colour (the drawings' own
// grey fades on a dark window).
QIcon icon(std::string_view symbol, const QPalette& palette);
// The bundled drawing in one colour, `size` device-independent pixels square.
QPixmap tinted(std::string_view symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// Shows the symbol in a tint of the palette the label inherits, again after every palette change.
// `symbol` must outlive the label (the symbols are string literals).
void setTinted(QLabel* label, std::string_view symbol, int size, Tints::Tint tint);

} // namespace Symbols
