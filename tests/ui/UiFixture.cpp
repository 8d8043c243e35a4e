/*
 * Sets up a real AppModel whose surroundings are members of the fixture: settings in memory, a
 * recorded sleep inhibitor, a scripted folder picker and a gate in front of the tool search.
 * makeModel() connects them by pointer or by capturing `this`, so the model has to be gone before
 * the fixture is. Tests then wait through waitForModel(), which also runs the model's steps when
 * these are queued by hand. TearDown() takes things apart in a fixed order, because a search may
 * still be blocked in the gate.
 */
#include "tests/ui/UiFixture.h"

#include "engine/tools/ToolError.h"
#include "tests/support/StandInTools.h"

#include <chrono>
#include <utime.h>

namespace uitest {

void ToolGate::find(bool real) {
    std::scoped_lock lock(mutex_);
    open_ = true;
    real_ = real;
    changed_.notify_all();
}

void ToolGate::fail(const std::string& reason) {
    std::scoped_lock lock(mutex_);
    open_ = true;
    failure_ = reason;
    changed_.notify_all();
}

// Blocks until find() or fail() opens the gate; the stop token reaches only the real search. A
// failure wins over both kinds of tools. The inner block drops the lock before the real search,
// which may take a while.
Tools ToolGate::wait(std::stop_token stop) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
        if (failure_) {
            throw ToolError::notFound(*failure_);
        }
        if (!real_) {
            return standInTools();
        }
    }
    return Tools::locate(stop);
}

namespace {
// Counts itself in `held` for as long as it lives, so the count shows how many activities are open
// and is back at 0 when the last is destroyed. It refers to the counter, so the RecordingSleep
// must outlive it.
class Held final : public SleepInhibitor::Activity {
public:
    explicit Held(int& held) : held_(held) { ++held_; }
    ~Held() override { --held_; }

private:
    int& held_;
};
} // namespace

std::unique_ptr<SleepInhibitor::Activity> RecordingSleep::begin(const std::string&) {
    return std::make_unique<Held>(held);
}

MediaInfo movieInfo(const std::filesystem::path& url, const Movie& movie) {
    MediaInfo info;
    info.url = url;
    info.fileSize = movie.size;
    info.duration = movie.duration;
    info.formatName = "matroska,webm";
    VideoStreamInfo video;
    video.codec = movie.videoCodec;
    video.width = 1920;
    video.height = 1080;
    video.fps = 25;
    video.pixFmt = "yuv420p";
    video.bitrate = 8'000'000;
    info.video = video;
    int index = 1;
    for (const std::string& language : movie.audioLanguages) {
        AudioStreamInfo audio;
        audio.index = index++;
        audio.codec = movie.audioCodec;
        audio.channels = 6;
        audio.language = language;
        audio.bitrate = 640000;
        audio.sampleRate = 48000;
        // `index` has already moved on: the first track gets index 1 and is compared as 2, so it
        // alone is the default.
        audio.isDefault = index == 2;
        info.audio.push_back(audio);
    }
    return info;
}

void UiTest::SetUp() {
    IsolatedPathsTest::SetUp();
    desktop.openFolder = [this](const QString& folder) { openedFolders.push_back(folder); };
}

void UiTest::TearDown() {
    // The observer refers to the model and goes first. The model is destroyed only when it is idle
    // and its tool search has ended, since that search runs through `tools`.
    observer.reset();
    if (model) {
        model->stop();
        tools.find(); // a search still held must be able to end
        waitForModel([&] { return !model->isBusy() && (model->tools() || model->toolError()); });
        model.reset();
    }
    settle();
    IsolatedPathsTest::TearDown();
}

// `realTools`, `manualSteps` and `arguments` are read here, so a test sets them beforehand. With
// `autoTools` false the search stays blocked until the test opens the gate.
AppModel& UiTest::makeModel(bool autoTools) {
    if (autoTools) {
        tools.find(realTools);
    }
    AppServices services;
    services.mainQueue = manualSteps ? static_cast<platform::MainQueue*>(&steps) : &queue;
    services.standardStore = &store;
    services.openStore = [](const std::string&) { return std::make_unique<platform::MemorySettingsStore>(); };
    services.arguments = arguments;
    services.sleepInhibitor = &sleep;
    services.desktop = &desktop;
    services.folderPicker = &picker;
    services.locateTools = [this](std::stop_token stop) { return tools.wait(stop); };
    services.cleanLocalWork = nullptr;
    services.recoverSwaps = nullptr;
    model = std::make_unique<AppModel>(std::move(services));
    observer = std::make_unique<ModelObserver>(*model);
    observer->setScanInterval(0); // the tests turn the event loop by hand
    AppModel* m = model.get();
    desktop.setProgressSource([m] { return m->runProgress(); });
    if (autoTools) {
        EXPECT_TRUE(waitForModel([&] { return model->tools() || model->toolError(); }));
    }
    return *model;
}

// Needs makeModel() first. The items carry their probe results before the model gets them, so
// recompute() has something to plan from.
void UiTest::addMovies(const std::filesystem::path& root, const std::vector<Movie>& movies) {
    model->setRootURL(root);
    records.clear();
    for (const Movie& movie : movies) {
        auto item = std::make_shared<FileItem>(root / movie.name, root);
        item->setInfo(movieInfo(root / movie.name, movie));
        records.push_back(item);
    }
    model->setItems(records);
    model->recompute();
    settle();
}

std::filesystem::path UiTest::folderOfClips(const std::vector<std::string>& clips) {
    const std::filesystem::path folder = root_.path() / "Filme";
    std::filesystem::create_directories(folder);
    const auto anHourAgo = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 3600;
    for (const std::string& clip : clips) {
        const std::filesystem::path target = folder / clip;
        std::filesystem::create_directories(target.parent_path());
        // Only the file name is looked up among the clips, while the target keeps its subfolder:
        // "Staffel/a.mkv" is copied from a.mkv into Filme/Staffel.
        std::filesystem::copy_file(testsupport::clipsDir() / std::filesystem::path(clip).filename(), target);
        struct utimbuf times{anHourAgo, anHourAgo};
        ::utime(target.c_str(), &times);
    }
    return folder;
}

bool UiTest::waitForModel(const std::function<bool()>& done) {
    if (!manualSteps) {
        return waitUntil(done);
    }
    // With `manualSteps` the queue does not run by itself, so the ready steps are run before each
    // check; otherwise `done` might never hold.
    return waitUntil([&] {
        steps.runReady();
        return done();
    });
}

void UiTest::openAndScan(const std::filesystem::path& folder) {
    model->open(folder);
    // Waits for at least one item as well, so a folder in which the scan finds nothing runs into
    // the time limit. A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(waitForModel([&] { return !model->isBusy() && !model->items().empty(); }));
    settle();
}

} // namespace uitest
