#include "ui/settings/AppSettingsWindow.h"

#include <QVBoxLayout>

AppSettingsWindow::AppSettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("appSettings"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void AppSettingsWindow::setView(QWidget* view) {
    delete view_;
    view_ = view;
    view_->setParent(this);
    layout()->addWidget(view_);
}

void AppSettingsWindow::present() {
    show();
    raise();
    activateWindow();
}
