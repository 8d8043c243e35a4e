// Quorrin as started by a user, ending after the main window's first paint.
#include "app/QuorrinMain.h"
#include "bench/startup/FirstPaintExit.h"
#include "ui/shell/QuorrinApp.h"
#include "ui/window/MainWindow.h"

int main(int argc, char** argv) {
    return runQuorrin(argc, argv, [](QuorrinApp& app) { new FirstPaintExit(&app.mainWindow()); });
}
