/*
 * Builds a separate top-level window around an empty, padded content widget and brings it to the
 * front on request.
 */
#include "ui/AppSettingsWindow.h"

#include <QVBoxLayout>

AppSettingsWindow::AppSettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("appSettings"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("appSettingsContent"));
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(20, 20, 20, 20);
    column->addWidget(content_);
    resize(520, 420);
}

void AppSettingsWindow::present() {
    show();
    // show() does nothing for a window that is already visible but covered, so it is also raised
    // and activated.
    raise();
    activateWindow();
}
