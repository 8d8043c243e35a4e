/*
 * Builds the application's object graph and keeps it in Parts. The constructor fills a set of
 * services with pointers to the platform objects, hands them to the model, then builds the
 * observer, the delegate and the main window on top of that model. Model changes reach the
 * settings view through the observer, and quitting goes through the delegate to ProcessExit. The
 * order of construction matters, because several lambdas made early use members that are filled in
 * later.
 */
#include "ui/shell/QuorrinApp.h"

#include "engine/media/Log.h"
#include "model/AppModel.h"
#include "platform/AppIdentity.h"
#include "platform/AppPaths.h"
#include "platform/InstanceLock.h"
#include "platform/SettingsStore.h"
#include "ui/shell/AppDelegate.h"
#include "ui/settings/AppSettingsWindow.h"
#include "ui/demo/DebugHooks.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/detail/FileDetailSheet.h"
#include "ui/shell/LogindSleepInhibitor.h"
#include "ui/window/MainWindow.h"
#include "ui/shell/ModelObserver.h"
#include "ui/shell/ProcessExit.h"
#include "ui/shell/QtFolderPicker.h"
#include "ui/demo/QtDemoScreens.h"
#include "ui/shell/QtMainQueue.h"
#include "ui/shell/QuitSignals.h"
#include "ui/settings/AppSettingsView.h"

// Members are destroyed in reverse order of declaration, so the main window goes before the
// delegate, observer and desktop it was given by reference. Keep that order when adding members.
struct QuorrinApp::Parts {
    // First of all, so that a signal from the moment this instance is visible (its lock file) on
    // reaches the handler; it is read by the event loop, when everything below exists.
    QuitSignals quitSignals{[this] { delegate->quitWithoutAsking(); }};
    QtMainQueue mainQueue;
    platform::InstanceLock instances{platform::AppPaths::current().instanceFolder()};
    std::unique_ptr<platform::SettingsStore> standardStore;
    platform::MemorySettingsStore fallbackStore; // when the standard store cannot be opened
    LogindSleepInhibitor sleepInhibitor;
    DesktopIntegration desktop;
    QtFolderPicker folderPicker;
    std::unique_ptr<StatusServerSwitch> statusServer;
    AppSettingsView::PageAddresses pageAddresses;
    std::unique_ptr<QtDemoScreens> demoScreens;
    std::unique_ptr<DebugHooks> debugHooks;
    // Never destroyed: leaving the process must not join the model's workers (see ProcessExit).
    AppModel* model = nullptr;
    std::unique_ptr<ModelObserver> observer;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<MainWindow> mainWindow;
    // Made when first opened (most runs never open it); a child of the main window, which owns it.
    AppSettingsWindow* settingsWindow = nullptr;
    // The general settings view; the window holds one, and every settings snapshot draws a new one.
    std::unique_ptr<AppSettingsView> makeSettingsView(AppModel& forModel) {
        // The model is a parameter because the demo screens pass in their own choice, while the
        // settings window passes the application's model.
        return std::make_unique<AppSettingsView>(
            forModel, pageAddresses, [this] { desktop.reveal(Log::url()); });
    }
};

QuorrinApp::QuorrinApp(platform::LaunchArguments arguments, const StatusServerFactory& statusServer,
                       AppSettingsView::PageAddresses pageAddresses)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.pageAddresses = std::move(pageAddresses);
    p.standardStore = AppServices::openJsonStore(platform::kBundleIdentifier);
    // An empty factory is allowed: the pointer then stays null, and the services carry a null
    // status server.
    if (statusServer) {
        p.statusServer = statusServer(p.mainQueue);
    }

    AppServices services;
    services.mainQueue = &p.mainQueue;
    // A null result from opening the store selects the in-memory one, so the services have a
    // settings store in either case.
    services.standardStore = p.standardStore ? p.standardStore.get() : &p.fallbackStore;
    services.arguments = std::move(arguments);
    services.instances = &p.instances;
    services.sleepInhibitor = &p.sleepInhibitor;
    services.desktop = &p.desktop;
    services.folderPicker = &p.folderPicker;
    services.statusServer = p.statusServer.get();
    // The second lambda dereferences the observer, which is made only after the model. It must not
    // be called before then.
    p.demoScreens = std::make_unique<QtDemoScreens>(
        [&p](AppModel& model) { return p.makeSettingsView(model); },
        [&p](AppModel& model, const FileItemPtr& item) -> std::unique_ptr<QWidget> {
            return std::make_unique<FileDetailSheet>(
                model, item, *p.observer, [&p](const std::vector<std::filesystem::path>& files) { p.desktop.revealAll(files); });
        });
    p.debugHooks = std::make_unique<DebugHooks>(*p.demoScreens, p.mainQueue);
    services.afterScan = p.debugHooks.get();
    p.model = new AppModel(std::move(services));
    // A local copy lets the lambdas below capture the model pointer itself rather than reach it
    // through Parts.
    AppModel* model = p.model;
    // The desktop has to exist before the model, which receives it as a service, so its way back
    // to the model is set afterwards.
    p.desktop.setProgressSource([model] { return model->runProgress(); });

    p.observer = std::make_unique<ModelObserver>(*model);
    p.delegate = std::make_unique<AppDelegate>([model] { ProcessExit::leave(model); });
    // The settings window is reached through the accessor, so it is built on the first request.
    // Capturing this is possible because the class can be neither copied nor moved.
    p.mainWindow = std::make_unique<MainWindow>(*p.observer, *p.delegate, p.desktop,
                                                [this] { settingsWindow().present(); });
    // The picker went to the model before there was a window; until this line its parent is null.
    p.folderPicker.setParentWindow(p.mainWindow.get());
}

// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
QuorrinApp::~QuorrinApp() = default;

AppModel& QuorrinApp::model() {
    return *parts_->model;
}

MainWindow& QuorrinApp::mainWindow() {
    return *parts_->mainWindow;
}

AppSettingsWindow& QuorrinApp::settingsWindow() {
    Parts& p = *parts_;
    if (p.settingsWindow == nullptr) {
        p.settingsWindow = new AppSettingsWindow(p.mainWindow.get());
        // From release() on, no smart pointer here owns the view; the raw pointer goes to the
        // window.
        auto* view = p.makeSettingsView(*p.model).release();
        p.settingsWindow->setView(view);
        // The view is the context object, so Qt drops the connection when the view is destroyed
        // and the captured pointer is not used after that. Connecting inside the first-use branch
        // keeps it to one refresh per change.
        QObject::connect(p.observer.get(), &ModelObserver::changed, view, [view](const ModelChanges& changes) {
            // Other model changes, such as progress during a run, leave the view alone.
            if (changes.has(AppModel::Field::settings) || changes.has(AppModel::Field::tools) ||
                changes.has(AppModel::Field::statusServerError)) {
                view->refresh();
            }
        });
    }
    return *p.settingsWindow;
}

void QuorrinApp::show() {
    parts_->mainWindow->show();
}
