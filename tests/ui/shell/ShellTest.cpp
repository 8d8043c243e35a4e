// The shell: menus and their shortcuts, the settings window, quitting with and without asking.
#include "tests/ui/UiFixture.h"
#include "ui/shell/AppDelegate.h"
#include "ui/settings/AppSettingsWindow.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

namespace uitest {
namespace {

// Drives the main window, its menu actions, the delegate and the settings window by key presses
// and triggered actions, and reads the outcome from the model and a few counters. A test that
// needs the window calls makeModel() first and then open(), because open() builds the window on
// *observer. Quitting ends in the delegate's callback, which only raises `left`, so the test
// process outlives it. The question before quitting is replaced by one that raises `asked` and
// returns `answer`.
class ShellTest : public UiTest {
protected:
    void open() {
        // No real alert appears, so nothing modal blocks the test. `answer` is read when the
        // question comes, so a test may set it after open().
        delegate.setConfirm([this](QWidget*) {
            ++asked;
            return answer;
        });
        window = std::make_unique<MainWindow>(*observer, delegate, desktop, [this] { settings.present(); });
        window->show();
        // Qt matches window shortcuts only in the active window, so press() relies on this one
        // being active.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }
    void TearDown() override {
        // Some tests end while the model is still converting. The model is null in a test that
        // never made one.
        if (model) {
            model->setActivity(Activity::idle());
        }
        // The window was built on *observer, so it goes before the base fixture's own teardown
        // runs.
        window.reset();
        UiTest::TearDown();
    }
    // Looks up the object name, not the visible label. An unknown name gives null, which the
    // callers dereference unchecked.
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    void press(QKeyCombination keys) {
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
        settle();
    }

    int left = 0;
    int asked = 0;
    bool answer = false;
    // Declared before `window`, which is built on it: members are destroyed in reverse order, so
    // the window goes first.
    AppDelegate delegate{[this] { ++left; }};
    AppSettingsWindow settings;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ShellTest, MenuCommandsAreDisabledAsTheirRulesSay) {
    makeModel(false); // still searching for ffmpeg
    open();
    EXPECT_TRUE(action("menuOpenFolder")->isEnabled()); // unlike the toolbar's button
    EXPECT_FALSE(action("menuRescan")->isEnabled());
    // The search finishes later, so the test waits for its result. Rescan is then checked with
    // both the tools and a folder in place.
    tools.find();
    ASSERT_TRUE(waitUntil([&] { return model->tools().has_value(); }));
    model->setRootURL(root_.path());
    settle();
    EXPECT_TRUE(action("menuRescan")->isEnabled());
    // Being busy disables even the folder command, which the missing tools alone left enabled.
    model->setActivity(Activity::sampling(0, 1));
    settle();
    EXPECT_FALSE(action("menuOpenFolder")->isEnabled());
    EXPECT_FALSE(action("menuRescan")->isEnabled());
    EXPECT_EQ(action("menuOpenFolder")->text(), QStringLiteral("Ordner öffnen …"));
}

TEST_F(ShellTest, ShortcutsOpenTheFolderDialogRescanShowSettingsAndQuit) {
    makeModel();
    open();
    press(Qt::CTRL | Qt::Key_O);
    EXPECT_EQ(picker.calls, 1);

    model->setRootURL(root_.path()); // an empty folder: its scan runs no ffprobe
    settle();
    std::vector<Activity> seen;
    // The scan of an empty folder may be over before the test can look at the model, so each
    // reported activity is recorded and the first one is checked.
    Subscription watch = model->subscribe([&](const ChangeSet& changes) {
        if (changes.fields.has(AppModel::Field::activity)) {
            seen.push_back(model->activity());
        }
    });
    press(Qt::CTRL | Qt::Key_R);
    model->deliverChanges();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().is(Activity::Kind::scanning));
    // The scan must be over before Ctrl+Q below, since quitting a busy model would ask.
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));

    press(Qt::CTRL | Qt::Key_Comma);
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(settings.windowTitle(), QStringLiteral("Einstellungen"));

    // The settings window may have taken the activation, and Ctrl+Q is meant for the main window.
    QApplication::setActiveWindow(window.get());
    press(Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(asked, 0); // idle: no question
}

TEST_F(ShellTest, QuittingWhileBusyAsksAndKeepsRunningOnTheSecondAnswer) {
    makeModel();
    open();
    model->setActivity(Activity::converting());
    // The pause serves as a probe: stopping would clear it, so finding it still set afterwards
    // shows that the work was left alone.
    model->setIsPaused(true);
    answer = false;
    window->close();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(model->isPaused()); // not stopped
    EXPECT_FALSE(delegate.isQuitting());
}

TEST_F(ShellTest, QuittingWhileBusyStopsAndLeavesLaterOnTheFirstAnswer) {
    makeModel();
    open();
    model->setActivity(Activity::converting());
    model->setIsPaused(true);
    answer = true;
    // No settle() follows, so the checks below see the state between the answer and the delayed
    // leaving.
    action("menuQuit")->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(model->isPaused()); // stop() resumes and clears the pause first
    EXPECT_EQ(left, 0);              // the quit follows 1.5 s later
    EXPECT_TRUE(delegate.isQuitting());
    action("menuQuit")->trigger(); // a second request meanwhile asks nothing more
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(waitUntil([&] { return left == 1; }, 60000));
}

TEST_F(ShellTest, ASignalQuitsWithoutAsking) {
    makeModel();
    open();
    model->setActivity(Activity::converting());
    delegate.quitWithoutAsking();
    EXPECT_EQ(asked, 0);
    // Counted as soon as the call returns, although the model is converting: this way out has no
    // delay.
    EXPECT_EQ(left, 1);
}

TEST_F(ShellTest, TheAlertOffersStopAndQuitAsItsDefault) {
    struct Case {
        const char* press;
        bool quits;
    };
    for (const Case& c : {Case{"Return", true}, Case{"Weiterlaufen lassen", false}}) {
        QString text;
        QString informative;
        // Set up before the question, which blocks in the alert's own event loop. The timer fires
        // inside that loop, when the alert is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            text = alert->text();
            informative = alert->informativeText();
            // Return goes to the alert and not to a named button, so a result of true shows which
            // button is the default.
            if (std::string(c.press) == "Return") {
                QTest::keyClick(alert, Qt::Key_Return);
                return;
            }
            for (QAbstractButton* button : alert->buttons()) {
                if (button->text() == QString::fromUtf8(c.press)) {
                    button->click();
                }
            }
        });
        EXPECT_EQ(AppDelegate::askBeforeQuitting(nullptr), c.quits) << c.press;
        EXPECT_EQ(text, QStringLiteral("Quorrin arbeitet noch"));
        EXPECT_EQ(informative, QStringLiteral("Laufende Konvertierungen werden abgebrochen. Bereits fertige Dateien "
                                              "bleiben erhalten, die gerade bearbeitete Datei bleibt unverändert."));
    }
}

TEST_F(ShellTest, TheSettingsWindowOpensOverTheMainWindowAndClosesWithEscapeOrCtrlW) {
    makeModel();
    open();
    window->setGeometry(300, 200, 1200, 800);
    // Never deleted here: as a child of the main window it is destroyed with it.
    auto* owned = new AppSettingsWindow(window.get()); // the main window owns it
    auto* view = new QWidget;
    view->setFixedSize(560, 320);
    owned->setView(view);
    // The second round presents the same object again, so closing must only hide the window and
    // not destroy it.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        owned->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owned));
        ASSERT_TRUE(owned->windowHandle());
        EXPECT_EQ(owned->windowHandle()->transientParent(), window->windowHandle());
        // Leaves room for rounding: 1 pixel across and 1 down add up to 2 and still pass.
        EXPECT_LE((owned->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2);
        QApplication::setActiveWindow(owned);
        ASSERT_TRUE(QTest::qWaitForWindowActive(owned));
        QTest::keyClick(owned, keys.key(), keys.keyboardModifiers());
        settle();
        EXPECT_FALSE(owned->isVisible());
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(ShellTest, ShowLogRevealsTheLogFile) {
    makeModel();
    open();
    action("menuShowLog")->trigger();
    settle();
    // No session bus here: the log's folder is opened instead.
    ASSERT_EQ(openedFolders.size(), 1u);
    EXPECT_EQ(openedFolders.front().toStdString(), paths_.logFile().parent_path().string());
}

} // namespace
} // namespace uitest
