#pragma once

#include "platform/MainQueue.h"

#include <QObject>

// The model's main queue on the Qt event loop of the thread that creates it (the GUI thread).
// post() and postAfter() are safe from any thread: both hop onto the loop through a queued call.
class QtMainQueue final : public QObject, public platform::MainQueue {
    Q_OBJECT
public:
    explicit QtMainQueue(QObject* parent = nullptr);

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;
};
