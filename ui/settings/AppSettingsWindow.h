#pragma once

#include <QWidget>

// The general settings window ("Einstellungen"). It takes the size of the view placed in it.
class AppSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit AppSettingsWindow(QWidget* parent = nullptr);
    // Places the window's one view; the window follows its size.
    void setView(QWidget* view);
    QWidget* view() const { return view_; }
    // Shows the window and brings it to the front.
    void present();

private:
    QWidget* view_ = nullptr;
};
