#include "ui/style/Text.h"

#include <QFontDatabase>
#include <QPalette>

namespace Text {

QFont font(Style style, const QFont& base) {
    QFont font = base;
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

QFont digits(const QFont& base) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) {
        fixed.setPointSizeF(base.pointSizeF());
    }
    fixed.setWeight(base.weight());
    return fixed;
}

QLabel* label(const QString& text, Style style, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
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
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void setTint(QLabel* label, Tints::Tint tint) {
    Tints::follow(label, [label, tint] { setColor(label, tint(Tints::inherited(label))); });
}

} // namespace Text
