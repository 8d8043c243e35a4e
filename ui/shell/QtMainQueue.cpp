#include "ui/shell/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

QtMainQueue::QtMainQueue(QObject* parent) : QObject(parent) {}

void QtMainQueue::post(Task task) {
    QMetaObject::invokeMethod(this, [this, task = std::move(task)]() mutable { runTask(task); },
                              Qt::QueuedConnection);
}

void QtMainQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    // A timer belongs to the thread that starts it, so it is started on the loop's own thread.
    QMetaObject::invokeMethod(
        this,
        [this, delay, task = std::move(task)]() mutable {
            QTimer::singleShot(delay, this, [this, task = std::move(task)]() mutable { runTask(task); });
        },
        Qt::QueuedConnection);
}
