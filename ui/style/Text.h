#pragma once

#include "ui/style/Tints.h"

#include <QFont>
#include <QLabel>
#include <QString>

#include <array>
#include <string>
#include <string_view>

// Text helpers of the views. Data (names, paths, error texts, numbers) is always shown as plain
// text: a file called "<b>fett</b>.mkv" shows exactly those characters.
namespace Text {

inline QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The type sizes the views use, relative to the application font.
enum class Style { body, caption, callout, headline, title2 };
QFont font(Style style, const QFont& base);
// The font for numbers that change while one looks at them: equal-width digits keep them still.
// That is `base` itself where its family's digits are all equally wide (the usual UI fonts), else the
// fixed-width system font at the size and weight of `base`. Each family is measured once.
QFont digits(const QFont& base);
// Whether ten digit advances ('0' to '9') are equal, allowing for rounding.
bool digitsAlike(const std::array<qreal, 10>& advances);

// A label for plain text in the given style, word-wrapped when `wrap`.
QLabel* label(const QString& text, Style style = Style::body, bool wrap = false, QWidget* parent = nullptr);
// A tooltip that shows `text` exactly: Qt would take a tooltip that looks like markup for rich text.
QString plainToolTip(const QString& text);

// Sets a label's text colour.
void setColor(QLabel* label, const QColor& color);
// Colours a label's text with a tint of the palette it inherits, again after every palette change.
void setTint(QLabel* label, Tints::Tint tint);

} // namespace Text
