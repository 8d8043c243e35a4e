#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

// Ends the process right after the first paint of `window`: the start-up benchmark measures start
// to first paint, not the teardown.
class FirstPaintExit final : public QObject {
public:
    explicit FirstPaintExit(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        return false;
    }
};
