#pragma once

#include "model/AppModel.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/EventLoop.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/shell/ModelObserver.h"
#include "ui/shell/QtMainQueue.h"

#include <QWidget>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A real model on the Qt event loop under the offscreen platform, with the desktop around it
// recorded: what the window shows is tested against what the model holds.
namespace uitest {

// The search for the tools, held until the test lets it end, found or failed.
class ToolGate {
public:
    // Found: by the real search when `real`, else a stand-in ffmpeg that can encode everything
    // (no program runs).
    void find(bool real = false);
    void fail(const std::string& reason); // as a missing program
    Tools wait(std::stop_token stop);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool real_ = false;
    std::optional<std::string> failure_;
};

class RecordingSleep final : public SleepInhibitor {
public:
    std::unique_ptr<Activity> begin(const std::string& reason) override;
    int held = 0;
};

class ScriptedPicker final : public FolderPicker {
public:
    std::optional<std::filesystem::path> chooseFolder(const Request& request) override {
        ++calls;
        lastRequest = request;
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::optional<Request> lastRequest;
    int calls = 0;
};

// A probed file made by hand: H.264 1080p with audio tracks in the given languages.
struct Movie {
    std::string name = "a.mkv";
    std::int64_t size = 1'000'000'000;
    double duration = 3600;
    std::vector<std::string> audioLanguages{"deu"};
    std::string audioCodec = "ac3";
    std::string videoCodec = "h264";
};
MediaInfo movieInfo(const std::filesystem::path& url, const Movie& movie);

class UiTest : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A model whose tool search waits for `tools` (or ends at once with `autoTools`, with the real
    // tools when `realTools` is set).
    AppModel& makeModel(bool autoTools = true);
    // Records analysed by hand under the opened folder `root`, planned and estimated.
    void addMovies(const std::filesystem::path& root, const std::vector<Movie>& movies);
    // Copies generated clips into a folder of the test, dated an hour back (not "still copying").
    std::filesystem::path folderOfClips(const std::vector<std::string>& clips);
    // Opens the folder and waits until its scan has ended.
    void openAndScan(const std::filesystem::path& folder);
    // Runs the event loop, and the model's steps when they wait in `steps`, until `done` holds.
    bool waitForModel(const std::function<bool()>& done);

    ToolGate tools;
    QtMainQueue queue;
    // Set before makeModel(): the model's steps wait in `steps` until the test runs them, so that it
    // can draw the window between a step and the moment the views hear of it.
    bool manualSteps = false;
    platform::FakeClock stepClock;
    platform::ManualMainQueue steps{stepClock};
    platform::MemorySettingsStore store;
    platform::LaunchArguments arguments;
    RecordingSleep sleep;
    DesktopIntegration desktop{QDBusConnection(QStringLiteral("no bus"))};
    std::vector<QString> openedFolders;
    ScriptedPicker picker;
    std::unique_ptr<AppModel> model;
    // The records handed to the model by addMovies(), writable for the test.
    std::vector<MutableFileItemPtr> records;
    std::unique_ptr<ModelObserver> observer;
    bool realTools = false;
};

} // namespace uitest
