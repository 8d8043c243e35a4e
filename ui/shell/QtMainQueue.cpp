#include "ui/shell/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

QtMainQueue::QtMainQueue(QObject* parent) : QObject(parent) {}

void QtMainQueue::post(Task task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    // A timer belongs to the thread that starts it, so it is started on the loop's own thread.
    QMetaObject::invokeMethod(
        this, [this, delay, task = std::move(task)] { QTimer::singleShot(delay, this, task); },
        Qt::QueuedConnection);
}
