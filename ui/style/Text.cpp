/*
 * Derives fonts from a base font and makes labels and tooltips that show their text literally.
 * Sizes are relative to the base, so they follow the desktop's font. digits() keeps the base font
 * if its figures are equally wide and otherwise turns to the system's fixed font. Colours are set
 * through the label's palette, either once or as a tint that is worked out again.
 */
#include "ui/style/Text.h"

#include "ui/style/TextLabel.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPalette>
#include <algorithm>

namespace Text {

QFont font(Style style, const QFont& base) {
    QFont font = base;
    // A font sized in pixels reports -1 points, so 10 stands in. From 10 points, caption gives
    // 8.5, callout 9.5 and title2 16; body and headline leave the size untouched.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case Style::body:
        break;
    case Style::caption:
        font.setPointSizeF(size * 0.85);
        break;
    case Style::callout:
        font.setPointSizeF(size * 0.95);
        break;
    case Style::headline:
        font.setWeight(QFont::DemiBold);
        break;
    case Style::title2:
        font.setPointSizeF(size * 1.6);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

bool digitsAlike(const std::array<qreal, 10>& advances) {
    const auto [narrowest, widest] = std::minmax_element(advances.begin(), advances.end());
    // Allows a spread of half a percent of the widest digit: with 30 as the widest, 29.9 passes
    // and 29 does not. Advances that are all zero count as unequal.
    return *widest > 0 && *widest - *narrowest <= *widest * 0.005;
}

namespace {

// Measured at a large size, where hinting rounds the advances least.
bool familyHasEqualDigits(const QFont& base) {
    // Keyed by family alone, so the first font seen of a family decides for its other weights and
    // sizes too.
    static QHash<QString, bool> known;
    const QString family = base.family();
    if (const auto it = known.constFind(family); it != known.constEnd()) {
        return *it;
    }
    QFont probe = base;
    probe.setPointSizeF(48);
    const QFontMetricsF metrics(probe);
    std::array<qreal, 10> advances{};
    for (int digit = 0; digit < 10; ++digit) {
        advances[static_cast<std::size_t>(digit)] = metrics.horizontalAdvance(QChar(u'0' + digit));
    }
    const bool alike = digitsAlike(advances);
    known.insert(family, alike);
    return alike;
}

} // namespace

QFont digits(const QFont& base) {
    if (familyHasEqualDigits(base)) {
        return base;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A base sized in pixels has no point size to copy; the fixed font then keeps the system's
    // size.
    if (base.pointSizeF() > 0) {
        fixed.setPointSizeF(base.pointSizeF());
    }
    fixed.setWeight(base.weight());
    return fixed;
}

QLabel* label(const QString& text, Style style, bool wrap, QWidget* parent) {
    auto* label = new TextLabel(parent);
    // Plain text keeps Qt from guessing at markup, so a name containing "<b>" shows those
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    label->setFont(font(style, label->font()));
    return label;
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // The paragraph makes Qt treat the tooltip as rich text, escaping keeps "a<b" literal, and the
    // pre style preserves spaces and line breaks. Empty text is returned as it is, because wrapped
    // it would no longer be empty.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void setTint(QLabel* label, Tints::Tint tint) {
    // The tint is computed from the inherited palette, not the label's own, whose text colour
    // setColor() has already overwritten.
    Tints::follow(label, [label, tint] { setColor(label, tint(Tints::inherited(label))); });
}

} // namespace Text
