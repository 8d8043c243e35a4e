#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppModel;

// Decides what a quit request does: at once while the model is idle (or not known yet); while it
// works, only after the user confirms, and then 1.5 s after stopping the work.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // Asks the user; true for "Abbrechen und beenden". Tests replace it.
    using Confirm = std::function<bool(QWidget* parent)>;
    // Ends the process. Tests replace it.
    using Leave = std::function<void()>;

    explicit AppDelegate(Leave leave, QObject* parent = nullptr);

    // The model becomes known once the main window has been shown.
    void setModel(AppModel* model) { model_ = model; }
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    // Quitting by the menu, the shortcut or closing the last window.
    void requestQuit(QWidget* parent);
    // Quitting by a signal of the system: no question, the work is stopped and the process ends.
    void quitWithoutAsking();
    // A confirmed quit is waiting for its 1.5 s.
    bool isQuitting() const { return quitting_; }

    // The modal alert of a quit while the model works.
    static bool askBeforeQuitting(QWidget* parent);

private:
    AppModel* model_ = nullptr;
    Leave leave_;
    Confirm confirm_ = &AppDelegate::askBeforeQuitting;
    bool asking_ = false;
    bool quitting_ = false;
};
