// The main window's three displays, its title, and the folder drop.
#include "tests/ui/UiFixture.h"
#include "ui/shell/AppDelegate.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"
#include "ui/panel/SettingsPanel.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>
#include <QtTest/QTest>

namespace uitest {
namespace {

// Shows a real MainWindow over the fixture's model and checks which display its content has up,
// what the title says, how the splitter shares its width and what a drop opens. window() builds
// the window on first use, so each test calls makeModel() first and decides there whether the tool
// search is still open. From then on the tests change the model, the tool search or the desktop
// badge, let the event loop turn, and read the widgets by object name. Drops are sent to the
// window as plain events.
class WindowTest : public UiTest {
protected:
    MainWindow& window() {
        // Later calls return the same window, so a test may call window() wherever it needs a
        // widget. Only the first call shows it and settles.
        if (!window_) {
            window_ = std::make_unique<MainWindow>(*observer, delegate_, desktop, [] {});
            window_->show();
            settle();
        }
        return *window_;
    }
    QPushButton* folderButton() { return window().findChild<QPushButton*>(QStringLiteral("chooseFolderButton")); }
    bool searchingShown() {
        // isVisible() is true only when every parent is shown as well, so this is also false when
        // another display hides the notice.
        return window().findChild<QWidget*>(QStringLiteral("searchingTools"))->isVisible();
    }

    int left_ = 0;
    // Members are destroyed in reverse order, so the delegate outlives the window it is handed to,
    // and the counter outlives the delegate.
    AppDelegate delegate_{[this] { ++left_; }};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowTest, EmptyStateWaitsForTheToolsThenOffersTheFolderButton) {
    makeModel(false);
    EXPECT_EQ(window().content()->display(), ContentView::Display::empty);
    EXPECT_FALSE(folderButton()->isEnabled());
    EXPECT_TRUE(searchingShown());

    tools.find();
    ASSERT_TRUE(waitUntil([&] { return folderButton()->isEnabled(); }));
    EXPECT_FALSE(searchingShown());
    // The end of the search changes the controls inside the empty display, not the display itself.
    EXPECT_EQ(window().content()->display(), ContentView::Display::empty);

    QTest::mouseClick(folderButton(), Qt::LeftButton);
    EXPECT_EQ(picker.calls, 1);
    // Asserted, since the next line dereferences the request.
    ASSERT_TRUE(picker.lastRequest.has_value());
    EXPECT_EQ(picker.lastRequest->prompt, "Analysieren");
}

TEST_F(WindowTest, AFailedToolSearchReplacesEveryOtherDisplayWithItsTextAsWritten) {
    makeModel(false);
    // A folder is opened first, so that the failure has to push aside a work display that is
    // already up.
    model->setRootURL(std::filesystem::path("/Volumes/Medien/Filme"));
    settle();
    EXPECT_EQ(window().content()->display(), ContentView::Display::work);

    // The tool's name carries tags on purpose: a QLabel left to detect the format itself could
    // take them as markup and show a bold name without them.
    tools.fail("<b>ffprobe</b>");
    ASSERT_TRUE(waitUntil([&] { return window().content()->display() == ContentView::Display::toolsMissing; }));
    settle();
    auto* text = window().findChild<QLabel*>(QStringLiteral("toolError"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), QStringLiteral("<b>ffprobe</b> wurde nicht gefunden. Installation im Terminal: "
                                           "sudo apt install ffmpeg"));
    // Either way of clearing the work area will do: the widget may be gone or merely hidden.
    const QWidget* work = window().findChild<QWidget*>(QStringLiteral("workArea"));
    EXPECT_TRUE(work == nullptr || !work->isVisible());
}

TEST_F(WindowTest, TitleNamesTheFolderAndItsParent) {
    makeModel();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Quorrin — Videos verkleinern ohne sichtbaren Qualitätsverlust"));
    model->setRootURL(std::filesystem::path("/Volumes/Medien/Filme"));
    settle();
    // The last path component leads and its parent directory follows: /Volumes/Medien/Filme gives
    // "Filme", then "/Volumes/Medien".
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Filme — /Volumes/Medien"));
    EXPECT_EQ(window().content()->display(), ContentView::Display::work);
    EXPECT_TRUE(window().content()->tableArea()->isVisible());
}

TEST_F(WindowTest, TheRunsPercentageLeadsTheTitleWhileTheBadgeIsShown) {
    makeModel();
    model->setRootURL(std::filesystem::path("/Volumes/Medien/Filme"));
    // The window exists before the badge is set, so the title has to follow the change and cannot
    // simply pick it up when built.
    window();
    desktop.setBadge("62 %");
    settle();
    // No run: the progress is 0, taken from the model rather than from the badge's text.
    EXPECT_EQ(window().windowTitle(), QStringLiteral("0 % – Filme — /Volumes/Medien"));
    // The model's progress stays as it was. Taking the badge away is enough to remove the
    // percentage.
    desktop.setBadge(std::nullopt);
    settle();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Filme — /Volumes/Medien"));
}

TEST_F(WindowTest, SplitKeepsBothPanesWithinTheirWidths) {
    makeModel();
    // This is also the minimum size, where the limits are tightest: 720 for the main pane and 340
    // for the panel make 1060, which leaves 40 for the handle and any movement.
    window().resize(1100, 680);
    settle();
    auto* split = window().content();
    QWidget* panel = window().content()->settingsPanel();
    QWidget* main = split->widget(0);
    // The outer positions ask for the impossible: 0 wants no main pane at all and 1100 no panel.
    // At a width of 1100 a main pane of 720 leaves the panel at most 380, whatever was asked for.
    for (int position : {0, 200, 500, 900, 1100}) {
        split->setSizes({position, split->width() - position});
        settle();
        EXPECT_GE(panel->width(), 340) << position;
        EXPECT_LE(panel->width(), 480) << position;
        EXPECT_GE(main->width(), 720) << position;
    }
    EXPECT_EQ(window().minimumSize(), QSize(1100, 680));
}

TEST_F(WindowTest, DroppingTwoFoldersOpensTheFirstOnly) {
    makeModel();
    const auto first = root_.path() / "Erster";
    const auto second = root_.path() / "Zweiter";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);

    // Drag and drop events keep only a pointer to the mime data, so it has to live until both
    // events have been handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
                  QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack
    // and their accepted flag can be read right after the call.
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&] { return model->rootURL().has_value(); }));
    EXPECT_EQ(*model->rootURL(), first);
    // The scan of the first folder has to end before the next drop, or a refusal could be put down
    // to the busy model instead of to the file.
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));

    // A dropped file opens nothing.
    const auto file = root_.path() / "datei.mkv";
    testsupport::writeFile(file, "x");
    QMimeData fileData;
    fileData.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    // No drag enter comes before this one, so the drop handling itself has to turn the file away.
    QDropEvent fileDrop(QPointF(300, 300), Qt::CopyAction, &fileData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &fileDrop);
    // There is no change to wait for here, so the loop gets its turn and the root is then compared
    // with the old one.
    settle();
    EXPECT_EQ(*model->rootURL(), first);
}

} // namespace
} // namespace uitest
