#pragma once

#include "model/FileItem.h"

#include <string>

class AppModel;

// What the demonstration hooks need of the windows: snapshots into PNG files and the staging of the
// main window. The application's implementation draws with Qt; tests record the calls. Every call
// fails silently: a snapshot that cannot be made or written is skipped.
class DemoScreens {
public:
    virtual ~DemoScreens() = default;

    // The general settings view, drawn without ever being shown.
    virtual void renderSettings(AppModel& model, const std::string& path) = 0;
    // The detail sheet of `item`, drawn without ever being shown.
    virtual void renderDetails(AppModel& model, const FileItemPtr& item, const std::string& path) = 0;
    // The visible window of the largest area (the earliest of equal ones), as it looks on screen.
    virtual void captureLargestWindow(const std::string& path) = 0;

    // Gives the widest visible window this content size.
    virtual void resizeWidestWindow(double width, double height) = 0;
    // The dark appearance for the whole application.
    virtual void useDarkAppearance() = 0;
    // Brings the application and its widest visible window to the front.
    virtual void activateWidestWindow() = 0;
};
