// The smallest Qt widgets program that draws text: one main window with a menu and a line of text.
// Beside the bare window it shows what loading and shaping the application font costs by itself.
#include "bench/startup/FirstPaintExit.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Datei"));
    window.setCentralWidget(new QLabel(QStringLiteral("Ordner mit Videos wählen")));
    window.resize(1440, 900);
    window.show();
    new FirstPaintExit(&window);
    return QApplication::exec();
}
