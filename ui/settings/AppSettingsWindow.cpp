/*
 * Hosts one replaceable view in a dialog-type window whose layout alone sets the size; showing it
 * from hidden first measures that size and centres it over a visible owner.
 */
#include "ui/settings/AppSettingsWindow.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

AppSettingsWindow::AppSettingsWindow(QWidget* owner) : QWidget(owner, Qt::Dialog) {
    setObjectName(QStringLiteral("appSettings"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void AppSettingsWindow::setView(QWidget* view) {
    // Deleting the old view also takes it out of the layout, so the new one must be a different,
    // non-null widget.
    delete view_;
    view_ = view;
    view_->setParent(this);
    layout()->addWidget(view_);
}

void AppSettingsWindow::present() {
    if (!isVisible()) {
        centreOverOwner();
    }
    show();
    raise();
    activateWindow();
}

void AppSettingsWindow::centreOverOwner() {
    QWidget* owner = parentWidget();
    if (owner == nullptr || !owner->isVisible()) {
        return;
    }
    layout()->activate();
    adjustSize();
    QRect client(QPoint(), size());
    // An owner 1000 wide at x = 100 and a window 560 wide give a left edge of 320.
    client.moveCenter(owner->geometry().center());
    // move() places the frame, whose size is known only once shown: take the owner's frame as the guess.
    const QPoint frame = owner->geometry().topLeft() - owner->frameGeometry().topLeft();
    move(client.topLeft() - frame);
}
