/*
 * Gives the headless model services that write down what it asks of them. ModelTest::services()
 * points an AppServices at the fixture's own members, and startedModel() builds the model from it
 * and runs the manual queue until the tool search has an outcome. The activities and servers
 * handed to the model report back into the recorders, and the stores share their data with the
 * fixture, so a test can still look after the model has let go of them. Those links are raw
 * pointers, references and captures of `this`, so the fixture has to outlive the model. The
 * helpers at the end build probe results, records and sample results by hand.
 */
#include "tests/model/ModelFakes.h"
#include "model/WritableRecord.h"
#include "tests/support/StandInTools.h"

#include <gtest/gtest.h>
#include <thread>

namespace modeltest {

namespace {

// The object's lifetime is the inhibition: the "begin" entry comes from the factory, the "end"
// entry from the destructor. One activity with the reason "scan" leaves "begin scan", "end scan"
// and held back at 0. The owner is a reference and must outlive the activity.
class RecordedActivity final : public SleepInhibitor::Activity {
public:
    RecordedActivity(RecordingSleepInhibitor& owner, std::string reason)
        : owner_(owner), reason_(std::move(reason)) {
        ++owner_.held;
    }
    ~RecordedActivity() override {
        --owner_.held;
        owner_.events.push_back("end " + reason_);
    }

private:
    RecordingSleepInhibitor& owner_;
    std::string reason_;
};

class RecordedServer final : public StatusServer {
public:
    // The live count is shared, but the event list and the handler slot belong to the switch,
    // which must therefore outlive its servers.
    RecordedServer(std::vector<std::string>& events, std::shared_ptr<int> live, StateHandler& last)
        : events_(events), live_(std::move(live)), last_(last) {
        ++*live_;
    }
    ~RecordedServer() override { --*live_; }
    void start(int port, StateHandler onState) override {
        events_.push_back("start " + std::to_string(port));
        // Goes into the switch's slot, so a later start replaces the handler of an earlier one.
        // stop() leaves the slot alone, so a state can still be reported after the server has
        // stopped.
        last_ = std::move(onState);
        // The event keeps the port that was asked for, this the one in effect: start(0) records
        // "start 0" and listens on 49321, start(8080) listens on 8080.
        listening_ = port == 0 ? RecordingStatusServerSwitch::kPickedPort : port;
    }
    void stop() override {
        events_.push_back("stop");
        listening_.reset();
    }
    std::optional<int> listeningPort() const override { return listening_; }

private:
    std::vector<std::string>& events_;
    std::shared_ptr<int> live_;
    StateHandler& last_;
    std::optional<int> listening_;
};

// A named store that the test keeps after the model has let go of it.
class SharedStore final : public platform::SettingsStore {
public:
    explicit SharedStore(std::shared_ptr<platform::MemorySettingsStore> store) : store_(std::move(store)) {}
    std::optional<nlohmann::json> value(std::string_view key) const override { return store_->value(key); }
    void setValue(std::string_view key, nlohmann::json value) override { store_->setValue(key, std::move(value)); }

private:
    std::shared_ptr<platform::MemorySettingsStore> store_;
};

} // namespace

std::unique_ptr<SleepInhibitor::Activity> RecordingSleepInhibitor::begin(const std::string& reason) {
    events.push_back("begin " + reason);
    return std::make_unique<RecordedActivity>(*this, reason);
}

std::unique_ptr<StatusServer> RecordingStatusServerSwitch::makeServer(AppModelRef) {
    events.push_back("make");
    return std::make_unique<RecordedServer>(events, live_, lastHandler_);
}

void RecordingStatusServerSwitch::reportFromAnotherThread(std::optional<std::string> state) {
    // The thread gets its own copy of the handler and is joined, so the handler has returned when
    // this call does. A server must have been started before: calling an empty handler would throw
    // on the new thread and end the test program.
    std::thread([handler = lastHandler_, state = std::move(state)] { handler(state); }).join();
}

AppServices ModelTest::services() {
    AppServices s;
    s.mainQueue = &queue;
    s.clock = &clock;
    s.standardStore = &standardStore;
    s.openStore = [this](const std::string& name) -> std::unique_ptr<platform::SettingsStore> {
        // Read at each opening, not when services() runs, so a test can switch it in between.
        if (namedStoresFail) {
            return nullptr;
        }
        // The first opening of a name creates its store, later ones share it. A test can also put
        // a filled store into the map beforehand, and the model then finds those values.
        auto& store = namedStores[name];
        if (!store) {
            store = std::make_shared<platform::MemorySettingsStore>();
        }
        return std::make_unique<SharedStore>(store);
    };
    s.arguments = arguments;
    s.instances = &instances;
    s.sleepInhibitor = &sleepInhibitor;
    s.desktop = &desktop;
    s.folderPicker = &folderPicker;
    s.statusServer = &statusServers;
    s.afterScan = &afterScan;
    auto record = [this](std::function<void()> real, std::string name) {
        return [this, real = std::move(real), name = std::move(name)] {
            {
                // The steps run on a worker while the test reads the list. The lock ends before
                // the real step starts, so engineCalls() need not wait for that step.
                std::scoped_lock lock(callsMutex_);
                engineCalls_.push_back(name);
            }
            if (real) {
                real();
            }
        };
    };
    if (!realTools) {
        s.locateTools = [](std::stop_token) {
            return standInTools();
        };
    }
    // The argument copies the present function before the assignment replaces it, so the wrapper
    // calls the engine's step and not itself.
    s.cleanLocalWork = record(s.cleanLocalWork, "clean");
    s.recoverSwaps = record(s.recoverSwaps, "recover");
    return s;
}

std::unique_ptr<AppModel> ModelTest::startedModel() {
    return startedModel(services());
}

std::unique_ptr<AppModel> ModelTest::startedModel(AppServices s) {
    auto model = std::make_unique<AppModel>(std::move(s));
    finishStartup(*model);
    return model;
}

void ModelTest::finishStartup(AppModel& model) {
    // A failed assertion leaves only this function, so startedModel() still returns its model and
    // the test goes on with the failure noted.
    ASSERT_TRUE(queue.runUntil([&] { return model.tools() || model.toolError(); }));
    // What the start-up does after storing the tools runs in the same step.
}

std::vector<std::string> ModelTest::engineCalls() {
    std::scoped_lock lock(callsMutex_);
    return engineCalls_;
}

MediaInfo media(const MediaShape& shape) {
    MediaInfo info;
    info.url = shape.path;
    info.fileSize = shape.size;
    info.duration = shape.duration;
    info.formatName = "matroska,webm";
    if (shape.video) {
        VideoStreamInfo video;
        video.index = 0;
        video.codec = shape.videoCodec;
        video.width = shape.width;
        video.height = shape.height;
        video.fps = 25;
        video.pixFmt = "yuv420p";
        info.video = video;
    }
    // Indices run on across the kinds of stream: with video, one audio and one subtitle track they
    // are 0, 1 and 2; without video the audio starts at 0.
    int index = shape.video ? 1 : 0;
    for (const auto& language : shape.audioLanguages) {
        AudioStreamInfo audio;
        audio.index = index++;
        audio.codec = shape.audioCodec;
        audio.channels = 2;
        audio.language = language;
        audio.bitrate = 192000;
        audio.sampleRate = 48000;
        info.audio.push_back(audio);
    }
    for (const auto& language : shape.subtitleLanguages) {
        SubtitleStreamInfo subtitle;
        subtitle.index = index++;
        subtitle.codec = "subrip";
        subtitle.language = language;
        info.subtitles.push_back(subtitle);
    }
    return info;
}

std::vector<MutableFileItemPtr> writableItems(const AppModel& model) {
    std::vector<MutableFileItemPtr> items;
    for (const auto& item : model.items()) {
        items.push_back(writable(item));
    }
    return items;
}

MutableFileItemPtr analysedItem(const std::filesystem::path& root, const MediaInfo& info) {
    // The record takes its path from the probe result, so the two agree on the file.
    auto item = std::make_shared<FileItem>(info.url, root);
    item->setInfo(info);
    return item;
}

SampleResult sample(double videoBitrate, double heuristicBitrate, double megapixelsPerSecond,
                    int qualityValue) {
    SampleResult result;
    result.videoBitrate = videoBitrate;
    result.heuristicBitrate = heuristicBitrate;
    result.megapixelsPerSecond = megapixelsPerSecond;
    result.qualityValue = qualityValue;
    result.measuredSeconds = 30;
    return result;
}

} // namespace modeltest
