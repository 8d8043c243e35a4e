#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/sample/SampleResult.h"
#include "model/AppModel.h"
#include "platform/InstanceLock.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Recording stand-ins for the model's services, and a fixture that builds a headless model on a
// manual main queue and a fake clock with the real engine underneath.
namespace modeltest {

// Records "begin <reason>" and "end <reason>".
class RecordingSleepInhibitor final : public SleepInhibitor {
public:
    std::unique_ptr<Activity> begin(const std::string& reason) override;
    std::vector<std::string> events;
    int held = 0;
};

class RecordingDesktopShell final : public DesktopShell {
public:
    void setBadge(const std::optional<std::string>& label) override { badges.push_back(label); }
    void requestAttention() override { ++attentionRequests; }
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }

    std::vector<std::optional<std::string>> badges;
    int attentionRequests = 0;
    std::vector<std::filesystem::path> revealed;
};

class ScriptedFolderPicker final : public FolderPicker {
public:
    std::optional<std::filesystem::path> chooseFolder(const Request& request) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::vector<Request> requests;
};

// Records "make", "start <port>" and "stop"; reports states from another thread on request. A
// started server listens on its port, on kPickedPort for 0.
class RecordingStatusServerSwitch final : public StatusServerSwitch {
public:
    static constexpr int kPickedPort = 49321;

    std::unique_ptr<StatusServer> makeServer(AppModelRef model) override;
    // Calls the state handler of the last started server from a thread of its own, as a listener would.
    void reportFromAnotherThread(std::optional<std::string> state);
    int liveServers() const { return *live_; }

    std::vector<std::string> events;

private:
    std::shared_ptr<int> live_ = std::make_shared<int>(0);
    StatusServer::StateHandler lastHandler_;
};

class RecordingAfterScanHook final : public AfterScanHook {
public:
    void afterScan(AppModel&) override { ++calls; }
    int calls = 0;
};

class FakeInstanceCheck final : public platform::InstanceCheck {
public:
    bool otherInstanceRunning() const override { return running.load(); }
    std::atomic<bool> running{false};
};

// The headless model with every service recorded. The application's folders lie in a temporary folder.
class ModelTest : public testsupport::IsolatedPathsTest {
protected:
    // The services, with the engine's start-up steps recorded before they run for real.
    AppServices services();
    // A model whose start-up has ended (tools found, or the search failed).
    std::unique_ptr<AppModel> startedModel();
    std::unique_ptr<AppModel> startedModel(AppServices services);
    // Runs the main queue until the start-up has ended.
    void finishStartup(AppModel& model);
    // The calls of the engine's start-up steps so far ("clean", "recover"), from the worker thread.
    std::vector<std::string> engineCalls();

    // The start-up looks for the real ffmpeg and probes it; otherwise it finds a fixed set of tools
    // without running anything.
    bool realTools = false;
    platform::FakeClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemorySettingsStore standardStore;
    // Stores opened by name (the ".test" one); they outlive the model.
    std::map<std::string, std::shared_ptr<platform::MemorySettingsStore>> namedStores;
    bool namedStoresFail = false;
    platform::LaunchArguments arguments;
    FakeInstanceCheck instances;
    RecordingSleepInhibitor sleepInhibitor;
    RecordingDesktopShell desktop;
    ScriptedFolderPicker folderPicker;
    RecordingStatusServerSwitch statusServers;
    RecordingAfterScanHook afterScan;

private:
    std::mutex callsMutex_;
    std::vector<std::string> engineCalls_;
};

// A probed file made by hand: an H.264 video (optional) and audio tracks in the given languages.
struct MediaShape {
    std::string path = "/Filme/a.mkv";
    std::int64_t size = 1'000'000'000;
    double duration = 3600;
    bool video = true;
    int width = 1920;
    int height = 1080;
    std::string videoCodec = "h264";
    std::vector<std::string> audioLanguages{"deu"};
    std::string audioCodec = "ac3";
    std::vector<std::string> subtitleLanguages;
};
MediaInfo media(const MediaShape& shape);

// A record below `root` whose probe result is `info`.
MutableFileItemPtr analysedItem(const std::filesystem::path& root, const MediaInfo& info);

// The model's records, writable again, to hand back with one more.
std::vector<MutableFileItemPtr> writableItems(const AppModel& model);

// A sample result with a measured bitrate and speed.
SampleResult sample(double videoBitrate, double heuristicBitrate, double megapixelsPerSecond,
                    int qualityValue);

} // namespace modeltest
