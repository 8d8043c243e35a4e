// The smallest Qt widgets program with one main window: the yardstick of the start-up benchmark.
#include "bench/startup/FirstPaintExit.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1440, 900);
    window.show();
    new FirstPaintExit(&window);
    return QApplication::exec();
}
