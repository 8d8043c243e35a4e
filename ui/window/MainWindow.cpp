/*
 * Assembles the main window from toolbar, content and menus and links it to the model, the
 * application delegate and the desktop. Changes of activity or root folder lead to refresh(),
 * which locks or unlocks two menu entries and updates the title; a new title prefix updates the
 * title alone. Closing and the quit entry both end in the delegate's requestQuit(). Dropped files
 * are reduced to local paths and then left to the model.
 */
#include "ui/window/MainWindow.h"

#include "engine/media/Log.h"
#include "ui/shell/AppDelegate.h"
#include "ui/window/ContentView.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/window/MainToolbar.h"
#include "ui/style/Text.h"
#include "ui/table/FileTableView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <vector>

namespace {

// URLs that aren't local files are left out, so dragging a web link gives an empty list, just as
// missing data does.
std::vector<std::filesystem::path> droppedFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (data == nullptr) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

const QSize leastSize(1100, 680);

} // namespace

MainWindow::MainWindow(ModelObserver& observer, AppDelegate& delegate, DesktopIntegration& desktop,
                       std::function<void()> openSettings, QWidget* parent)
    : QMainWindow(parent), model_(observer.model()), delegate_(delegate), desktop_(desktop) {
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(leastSize);
    resize(1440, 900);
    setAcceptDrops(true);

    // The toolbar gets a copy of openSettings, and the menus take the original by move further
    // down. Moving it here would leave the menu entry with a moved-from function.
    toolbar_ = new MainToolbar(observer, openSettings, this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    content_ = new ContentView(
        observer,
        [this, &observer](QWidget* area) -> QWidget* {
            // Runs when the content view first builds its work area, not here. The observer is
            // captured by reference and so has to be alive at that time.
            return new FileTableView(
                model_, observer,
                [this](const std::vector<std::filesystem::path>& files) { desktop_.revealAll(files); }, area);
        },
        this);
    setCentralWidget(content_);
    buildMenus(std::move(openSettings));

    connect(&desktop_, &DesktopIntegration::titlePrefixChanged, this, &MainWindow::updateTitle);
    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges& changes) {
        if (changes.has(AppModel::Field::activity) || changes.has(AppModel::Field::rootURL)) {
            refresh();
        }
    });
    // Needs the menus to be built, because it uses the two actions that buildMenus() creates.
    refresh();
}

void MainWindow::buildMenus(std::function<void()> openSettings) {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    openFolder_ = file->addAction(QStringLiteral("Ordner öffnen …"), this, [this] { model_.chooseFolder(); });
    openFolder_->setObjectName(QStringLiteral("menuOpenFolder"));
    openFolder_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    rescan_ = file->addAction(QStringLiteral("Neu analysieren"), this, [this] { model_.rescan(); });
    rescan_->setObjectName(QStringLiteral("menuRescan"));
    rescan_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    file->addSeparator();
    QAction* settings = file->addAction(QStringLiteral("Einstellungen …"), this, [openSettings] {
        if (openSettings) {
            openSettings();
        }
    });
    settings->setObjectName(QStringLiteral("menuSettings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Beenden"), this, [this] { delegate_.requestQuit(this); });
    quit->setObjectName(QStringLiteral("menuQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    QAction* log = help->addAction(QStringLiteral("Protokoll anzeigen"), this, [this] { desktop_.reveal(Log::url()); });
    log->setObjectName(QStringLiteral("menuShowLog"));
}

// "/media/Filme/Serien" becomes "Serien — /media/Filme". A path that has no name even without its
// last slash, such as "/", is shown whole in place of the name.
QString MainWindow::titleText() const {
    const std::optional<std::filesystem::path>& root = model_.rootURL();
    if (!root) {
        return QStringLiteral("Quorrin — Videos verkleinern ohne sichtbaren Qualitätsverlust");
    }
    std::filesystem::path folder = *root;
    if (!folder.has_filename()) {
        folder = folder.parent_path(); // "/a/b/" names b
    }
    const std::string name = folder.filename().string();
    return Text::q(name.empty() ? folder.string() : name) + QStringLiteral(" — ") +
           Text::q(folder.parent_path().string());
}

void MainWindow::updateTitle() {
    const QString title = desktop_.titlePrefix() + titleText();
    // Signals can come often while work runs; an equal title isn't set again.
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
}

void MainWindow::refresh() {
    const bool busy = model_.isBusy();
    openFolder_->setEnabled(!busy);
    rescan_->setEnabled(!busy && model_.rootURL().has_value());
    updateTitle();
}

// A layout request arrives when the needs of the content change. The larger value is taken for
// width and height apart: a layout that needs 1180 by 600 gives 1180 by 680. As it starts from
// leastSize each time, the minimum also shrinks back once the need is gone, and setting it only
// when it differs avoids needless further layout work.
bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        // Wider than its least size only where a style's controls need more than it leaves them.
        const QSize least = leastSize.expandedTo(layout()->totalMinimumSize());
        if (minimumSize() != least) {
            setMinimumSize(least);
        }
    }
    return handled;
}

// Hands over the model and the window when the window is shown and not in the constructor. A
// repeated show passes the same pointers again.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    delegate_.setModel(&model_);
    desktop_.setWindow(this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the window quits the application, after the same question as any other quit.
    event->ignore();
    // The ignored event keeps the window open, so what happens next is up to the delegate.
    delegate_.requestQuit(this);
}

// Qt delivers a drop only where the drag was accepted. One local path is enough here; whether the
// files are of use is decided by handleDrop() at the drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (model_.handleDrop(droppedFiles(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}
