/*
 * Checks what an operation's workers may do to the model and when. Workers post closures to the
 * manual main queue, which runs them only when the test drives it, so a test can replace the
 * operation or destroy the model while a result is still waiting. Promises and a stop token fix
 * the order between the threads, without sleeps.
 */
#include "model/ModelAccess.h"
#include "tests/model/ModelFakes.h"
#include "model/Operation.h"
#include "model/operations/ScanOperation.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace modeltest;

namespace {

class OperationTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
    }
    // Declared in the derived fixture, so it is destroyed before the queue, clock and services it
    // points to.
    std::unique_ptr<AppModel> model;
};

TEST_F(OperationTest, WorkersReachTheModelOnlyThroughTheMainQueue) {
    Operation& operation = ModelAccess::beginOperation(*model);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> onMain{false};
    // The poster is taken on the main thread and moved into the worker, which thus never touches
    // the operation or the model itself.
    operation.spawn([post = operation.poster(), &onMain, mainThread](std::stop_token) {
        post([&onMain, mainThread](AppModel& m) {
            onMain = std::this_thread::get_id() == mainThread;
            m.setMessage("fertig");
        });
    });
    ASSERT_TRUE(queue.runUntil([&] { return model->message().has_value(); }));
    EXPECT_TRUE(onMain);
}

TEST_F(OperationTest, AReplacedOperationsLateResultsAreDropped) {
    Operation& first = ModelAccess::beginOperation(*model);
    const std::uint64_t firstGeneration = first.generation();
    // Fulfilled after the post, so once the wait returns the closure is certain to be in the
    // queue.
    std::promise<void> posted;
    first.spawn([post = first.poster(), &posted](std::stop_token) {
        post([](AppModel& m) { m.setMessage("alt"); });
        posted.set_value();
    });
    // Waits for the worker without running the queue.
    posted.get_future().wait();
    // The result waits in the queue while a new operation takes over.
    Operation& second = ModelAccess::beginOperation(*model);
    EXPECT_GT(second.generation(), firstGeneration);
    second.post([](AppModel& m) { m.setMessage("neu"); });
    std::vector<std::optional<std::string>> messages;
    // Subscribed before the queue runs, so a late "alt" would show up in the list beside "neu".
    auto watch = model->subscribe([&](const ChangeSet& changes) {
        if (changes.fields.has(AppModel::Field::message)) {
            messages.push_back(model->message());
        }
    });
    queue.runReady();
    EXPECT_EQ(messages, (std::vector<std::optional<std::string>>{"neu"}));
}

TEST_F(OperationTest, ANewOperationReleasesTheStateOfTheLastOne) {
    auto scan = std::make_shared<ScanOperation>(*model, "/Filme", "/usr/bin/ffprobe");
    // A weak pointer, with the only strong one of the test moved into the model, so that expiry
    // shows the model's side has let go.
    const std::weak_ptr<ScanOperation> held = scan;
    ModelAccess::beginOperation(*model, std::move(scan));
    ASSERT_NE(ModelAccess::running<ScanOperation>(*model), nullptr);
    // Kept after its end until the next operation begins, then gone: nothing reaches it any more.
    ModelAccess::beginOperation(*model);
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(ModelAccess::running<ScanOperation>(*model), nullptr);
}

TEST_F(OperationTest, StopReachesTheWorkersAndDestructionWaitsForThem) {
    Operation& operation = ModelAccess::beginOperation(*model);
    std::mutex mutex;
    std::atomic<bool> ended{false};
    operation.spawn([&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        // The predicate is never true, so only the stop request ends this wait. Without it the
        // join on destruction would hang.
        std::condition_variable_any().wait(lock, stop, [] { return false; });
        ended = true;
    });
    // Holds however far the worker has got, since nobody has requested a stop yet.
    EXPECT_FALSE(ended);
    // A paused run is resumed on the way.
    model->setIsPaused(true);
    model->stop();
    EXPECT_FALSE(model->isPaused());
    EXPECT_TRUE(ModelAccess::operation(*model)->stopRequested());
    // Destroying the model joins the stopped worker; nothing it posts afterwards runs.
    model.reset();
    // The worker writes to locals of this test by reference, so it must have ended by now. The
    // flag proves that the reset waited for it.
    EXPECT_TRUE(ended);
    queue.runReady();
}

TEST_F(OperationTest, ADestroyedModelDropsWhatItsWorkersPosted) {
    Operation& operation = ModelAccess::beginOperation(*model);
    std::promise<void> posted;
    operation.spawn([post = operation.poster(), &posted](std::stop_token) {
        post([](AppModel& m) { m.setMessage("zu spät"); });
        posted.set_value();
    });
    posted.get_future().wait();
    std::vector<std::optional<std::string>> messages;
    auto watch = model->subscribe([&](const ChangeSet& changes) {
        if (changes.fields.has(AppModel::Field::message)) {
            messages.push_back(model->message());
        }
    });
    // The posted closure is still queued here and runs, if at all, only after the model is gone.
    // It must neither reach the model nor notify the subscriber.
    model.reset();
    queue.runReady();
    EXPECT_TRUE(messages.empty());
}

} // namespace
