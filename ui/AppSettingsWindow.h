#pragma once

#include <QWidget>

// The general settings window ("Einstellungen"). Its content is placed in content().
class AppSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit AppSettingsWindow(QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    // Shows the window and brings it to the front.
    void present();

private:
    QWidget* content_;
};
