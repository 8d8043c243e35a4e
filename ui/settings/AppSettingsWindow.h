#pragma once

#include <QWidget>

// The general settings window ("Einstellungen"). It takes the size of the view placed in it, stays
// above the main window it belongs to and closes with Escape or Ctrl+W, like a dialog.
class AppSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    // `owner`: the main window, over which the window opens and for which it is transient.
    explicit AppSettingsWindow(QWidget* owner = nullptr);
    // Places the window's one view; the window follows its size.
    void setView(QWidget* view);
    QWidget* view() const { return view_; }
    // Shows the window (centred over its owner when it was hidden) and brings it to the front.
    void present();

private:
    void centreOverOwner();

    QWidget* view_ = nullptr;
};
