#include "ui/panel/ScrollSafeComboBox.h"

#include <QWheelEvent>

ScrollSafeComboBox::ScrollSafeComboBox(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus); // the wheel alone gives no focus
}

void ScrollSafeComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore(); // on to the scrolling parent
        return;
    }
    QComboBox::wheelEvent(event);
}
