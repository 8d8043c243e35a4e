#pragma once

#include "ui/demo/DemoScreens.h"

#include <QWidget>

#include <functional>
#include <memory>

// The demonstration hooks' windows, drawn with Qt: snapshots are QWidget::grab() images written as
// PNG. The offscreen platform has no window manager, so a captured window has no frame of its own:
// its content, menu bar and toolbar are what the picture shows.
class QtDemoScreens final : public DemoScreens {
public:
    // Build the view to render for the model (and the file); the screens own it while rendering.
    using SettingsView = std::function<std::unique_ptr<QWidget>(AppModel&)>;
    using DetailsView = std::function<std::unique_ptr<QWidget>(AppModel&, const FileItemPtr&)>;

    QtDemoScreens(SettingsView settings, DetailsView details)
        : settings_(std::move(settings)), details_(std::move(details)) {}

    void renderSettings(AppModel& model, const std::string& path) override;
    void renderDetails(AppModel& model, const FileItemPtr& item, const std::string& path) override;
    void captureLargestWindow(const std::string& path) override;
    void resizeWidestWindow(double width, double height) override;
    void useDarkAppearance() override;
    void activateWidestWindow() override;

    // Draws a view that is never shown on screen at its size hint and writes it as PNG. Failures are
    // silent: no image, no file.
    static void renderOffscreen(QWidget& view, const std::string& path);
    // The visible top-level window of the largest area, or the widest; the earliest of equal ones.
    static QWidget* largestWindow();
    static QWidget* widestWindow();
    // Fusion with dark colours: the meaning colours of the views have variants that stay readable on it.
    static QPalette darkPalette();

private:
    SettingsView settings_;
    DetailsView details_;
};
