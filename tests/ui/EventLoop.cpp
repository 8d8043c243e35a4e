/*
 * Pumps the Qt event loop for the tests, either until a condition holds or for three turns.
 */
#include "tests/ui/EventLoop.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace uitest {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void settle() {
    // Repeated because an event handled in one turn may post another.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace uitest
