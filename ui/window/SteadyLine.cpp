/*
 * Wraps a label in a box whose size hint depends on the font and margins but not on the text. Text
 * changes end in event(), which passes a layout request upwards only if the line's height differs
 * from the last one reported.
 */
#include "ui/window/SteadyLine.h"

#include <QEvent>
#include <QLabel>

SteadyLine::SteadyLine(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) {
    label_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SteadyLine::setText(const QString& text) {
    label_->setText(text);
}

QString SteadyLine::text() const {
    return label_->text();
}

int SteadyLine::lineHeight() const {
    const QMargins margins = label_->contentsMargins();
    // QLabel's margin() applies above and below, hence twice: a 16 pixel line with margin 2 needs
    // 20.
    return label_->fontMetrics().height() + 2 * label_->margin() + margins.top() + margins.bottom();
}

QSize SteadyLine::sizeHint() const {
    return {0, lineHeight()};
}

QSize SteadyLine::minimumSizeHint() const {
    return sizeHint();
}

bool SteadyLine::event(QEvent* event) {
    // The label asks for a new layout on every text; only a new font or style changes its line.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        const int height = lineHeight();
        if (height != shownHeight_) {
            shownHeight_ = height;
            updateGeometry();
        }
    }
    return QWidget::event(event);
}

void SteadyLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the label, so it is fitted to the box here.
    label_->setGeometry(rect());
}
