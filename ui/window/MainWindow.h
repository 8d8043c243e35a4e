#pragma once

#include "ui/shell/ModelObserver.h"

#include <QMainWindow>

#include <functional>

class QAction;
class AppDelegate;
class ContentView;
class DesktopIntegration;
class MainToolbar;

// The one main window: toolbar, content, menus, the folder drop target and the title that names the
// opened folder (and the run's percentage while converting).
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ModelObserver& observer, AppDelegate& delegate, DesktopIntegration& desktop,
               std::function<void()> openSettings, QWidget* parent = nullptr);

    ContentView* content() const { return content_; }
    MainToolbar* toolbar() const { return toolbar_; }
    // The title without the run's percentage: "Filme — /Volumes/Medien", or the application's
    // name and its slogan before a folder is opened.
    QString titleText() const;

    void refresh();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus(std::function<void()> openSettings);
    void updateTitle();

    AppModel& model_;
    AppDelegate& delegate_;
    DesktopIntegration& desktop_;
    ContentView* content_;
    MainToolbar* toolbar_;
    QAction* openFolder_ = nullptr;
    QAction* rescan_ = nullptr;
};
