#pragma once

#include "model/StatusServerSwitch.h"
#include "platform/LaunchArguments.h"
#include "platform/MainQueue.h"
#include "ui/settings/AppSettingsView.h"

#include <functional>
#include <memory>

class AppModel;
class MainWindow;
class AppSettingsWindow;

// The application as one object: the desktop services, the one model of the run, the main window
// and the settings window, and the ways to quit. Made once in main() after QApplication.
class QuorrinApp {
public:
    // Makes the status server on the application's main queue; the window itself has none.
    using StatusServerFactory = std::function<std::unique_ptr<StatusServerSwitch>(platform::MainQueue&)>;

    // `pageAddresses` gives the status page's addresses for the general settings (none: no addresses).
    QuorrinApp(platform::LaunchArguments arguments, const StatusServerFactory& statusServer,
               AppSettingsView::PageAddresses pageAddresses = {});
    ~QuorrinApp();
    QuorrinApp(const QuorrinApp&) = delete;
    QuorrinApp& operator=(const QuorrinApp&) = delete;

    AppModel& model();
    MainWindow& mainWindow();
    // The general settings window, made on first use.
    AppSettingsWindow& settingsWindow();
    // Shows the main window; the event loop is the caller's.
    void show();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
