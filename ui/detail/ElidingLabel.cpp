/*
 * Paints a label's text itself, shortened to the width at hand at every repaint, while text()
 * keeps the full string.
 */
#include "ui/detail/ElidingLabel.h"

#include <QPainter>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setToolTip(QString());
}

// QLabel would ask for the whole text's width; zero lets a layout squeeze the label.
QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
