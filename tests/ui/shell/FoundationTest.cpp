// What the views stand on: the main queue on the event loop, the coalescing of model changes, the
// symbol table.
#include "tests/ui/UiFixture.h"
#include "ui/style/Symbols.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace uitest {
namespace {

TEST(QtMainQueueTest, RunsPostsFromOtherThreadsOnTheMainThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> ran;
    std::atomic<int> offMain{0};
    QThread* mainThread = QThread::currentThread();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            queue.post([&, i] {
                offMain += QThread::currentThread() != mainThread;
                ran.push_back(i);
            });
        }
        queue.postAfter(std::chrono::milliseconds(20), [&] { ran.push_back(-1); });
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 101; }));
    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(ran.back(), -1);
}

class ModelObserverTest : public UiTest {};

TEST_F(ModelObserverTest, ManyChangesInOneTurnMakeOneUpdate) {
    makeModel();
    addMovies("/Filme", {{.name = "a.mkv"}, {.name = "b.mkv"}, {.name = "c.mkv"}});
    std::vector<ModelChanges> updates;
    QObject::connect(observer.get(), &ModelObserver::changed,
                     [&](const ModelChanges& changes) { updates.push_back(changes); });
    for (int tick = 0; tick < 50; ++tick) {
        for (const FileItemPtr& item : model->items()) {
            model->setFileStatus(item->id(), JobStatus::running(tick / 50.0));
        }
    }
    model->setMessage("eins");
    EXPECT_TRUE(updates.empty()); // nothing before the loop turns
    settle();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates.front().has(AppModel::Field::message));
    EXPECT_TRUE(updates.front().hasFilePart(FilePart::status));
    EXPECT_FALSE(updates.front().hasFilePart(FilePart::info));
    EXPECT_EQ(updates.front().set.files.size(), 3u);

    // Records that arrive with a new list are watched too.
    model->setItems({std::make_shared<FileItem>(std::filesystem::path("/Filme/d.mkv"), "/Filme")});
    settle();
    updates.clear();
    model->setFileFps(model->items().front()->id(), 30);
    settle();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates.front().hasFilePart(FilePart::fps));
}

TEST_F(ModelObserverTest, AScanReachesTheViewsAtMostOncePerIntervalAndItsEndAtOnce) {
    makeModel();
    addMovies("/Filme", {{.name = "a.mkv"}, {.name = "b.mkv"}, {.name = "c.mkv"}});
    observer->setScanInterval(600'000); // longer than any test runs
    std::vector<ModelChanges> updates;
    QObject::connect(observer.get(), &ModelObserver::changed,
                     [&](const ModelChanges& changes) { updates.push_back(changes); });
    model->setActivity(Activity::scanning(0, 3));
    settle();
    ASSERT_EQ(updates.size(), 1u); // the scan's start at once

    for (int done = 1; done <= 3; ++done) {
        model->setFileFps(model->items()[static_cast<std::size_t>(done - 1)]->id(), done);
        model->setActivity(Activity::scanning(done, 3));
        settle();
    }
    EXPECT_EQ(updates.size(), 1u); // held back while the scan runs

    model->setActivity(Activity::idle());
    settle();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates.back().has(AppModel::Field::activity));
    EXPECT_EQ(updates.back().set.files.size(), 3u);

    // Outside a scan every turn of the loop delivers.
    model->setMessage("eins");
    settle();
    EXPECT_EQ(updates.size(), 3u);
}

// While a scan only moves on, an update waits for one in 500 of the files or ten intervals; anything
// else (a user's action) waits no longer than the interval.
TEST(ModelObserverPaceTest, AScanUpdateWaitsForEnoughResultsButNoOtherChange) {
    struct Case {
        qint64 sinceLast;
        int newResults;
        int total;
        bool progressOnly;
        int delay;
    };
    const std::vector<Case> cases = {
        {0, 0, 10'000, true, 1000},  // nothing new yet: the longest wait
        {40, 19, 10'000, true, 960}, // one short of the step
        {40, 20, 10'000, true, 60},  // the step is reached: the interval only
        {250, 20, 10'000, true, 0},  // and it has passed
        {250, 3, 10'000, true, 750}, // few results: up to ten intervals
        {1200, 3, 10'000, true, 0},  // never longer
        {40, 1, 400, true, 60},      // a small folder: every result is a step
        {40, 0, 10'000, false, 60},  // a selection during the scan: the interval only
        {0, 0, 0, true, 1000},       // the files not yet counted
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelObserver::scanDelay(100, c.sinceLast, c.newResults, c.total, c.progressOnly), c.delay)
            << c.sinceLast << " ms, " << c.newResults << " of " << c.total;
    }
    EXPECT_EQ(ModelObserver::scanDelay(0, 0, 0, 10'000, true), 0); // tests that turn the loop by hand
}

TEST(SymbolsTest, EverySymbolHasABundledDrawing) {
    for (std::string_view symbol : Symbols::names()) {
        const QPixmap pixmap = Symbols::tinted(symbol, 24, Qt::black);
        EXPECT_FALSE(pixmap.isNull()) << symbol;
        EXPECT_FALSE(Symbols::icon(symbol).isNull()) << symbol;
    }
    EXPECT_EQ(Symbols::themeName("folder.badge.plus"), "folder-open");
    EXPECT_FALSE(Symbols::appIcon().isNull());
}

} // namespace
} // namespace uitest
