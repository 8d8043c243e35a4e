/*
 * Acts out what the launch switches ask for once a scan has ended. afterScan either stages the
 * demonstration run and requests one picture, or prepares the table, selection and sampling and
 * then waits for the model before it converts or takes the final picture. The waiting is a chain
 * of delayed tasks in which waitUntilIdle and checkIdle call on each other until the model is
 * free. The tasks hold a reference object instead of the model and end quietly when the model is
 * gone.
 */
#include "ui/demo/DebugHooks.h"

#include "engine/media/ConversionOptions.h"
#include "model/AppModel.h"
#include "platform/MainQueue.h"
#include "ui/demo/DemoRun.h"
#include "ui/demo/DemoScreens.h"
#include "ui/demo/LaunchSwitches.h"

#include <set>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kDemoSnapshotDelay = 2000ms;
constexpr auto kRunningSnapshotDelay = 4000ms;
constexpr auto kFinalSnapshotDelay = 1000ms;
constexpr const char* kRunningSuffix = "-laeuft";

const platform::LaunchArguments& switches(const AppModel& model) {
    return model.launchArguments();
}

} // namespace

void DebugHooks::afterScan(AppModel& model) {
    const auto& arguments = switches(model);
    if (arguments.isOn("demo")) {
        // The demonstration excludes the other steps of this method. The picture is requested even
        // when the run could not be staged.
        showDemoRun(model);
        snapshot(model, kDemoSnapshotDelay, "");
        return;
    }
    if (arguments.isOn("expandAll")) {
        // The folder rows; file rows of a table without subfolders have nothing to open.
        std::set<FolderID> rows;
        for (const TableNode& row : model.tableNodes()) {
            if (const FolderID* folder = row.id.folder()) {
                rows.insert(*folder);
            }
        }
        model.setExpandedFolders(std::move(rows));
    }
    if (arguments.isOn("selectFirst")) {
        for (const FileItemPtr& item : model.sortedItems()) {
            if (item->info()) {
                // Only the first analysed file in table order is selected. If there is none, the
                // selection stays as it is.
                model.setSelection({item->id()});
                break;
            }
        }
    }
    const bool autoConvert = arguments.isOn("autoConvert");
    // A missing value, or one below 1 such as "0", gives no count, and no sampling starts.
    if (auto count = DemoSwitches::sampleCount(arguments.value("autoSample").value_or(""))) {
        model.startSampling(*count, std::nullopt);
    }
    waitUntilIdle(model, [this, autoConvert](AppModel& idle) {
        if (autoConvert) {
            convertWhenIdle(idle);
        } else {
            snapshot(idle, kFinalSnapshotDelay, "");
        }
    });
}

void DebugHooks::convertWhenIdle(AppModel& model) {
    // Each change goes through the model's settings, which saves and re-plans when it differs.
    ConversionSettings settings = model.settings();
    settings.outputMode = OutputMode::separateFolder;
    model.setSettings(settings);
    if (auto codec = fromRawValue<VideoCodecChoice>(switches(model).value("codec").value_or(""))) {
        // Read again, so that the codec is set on top of what the model holds after the first
        // change.
        settings = model.settings();
        settings.codec = *codec;
        model.setSettings(settings);
    }
    model.startConversion();
    // The suffix gives this picture its own file: "a.png" becomes "a-laeuft.png", and the final
    // picture goes to "a.png".
    snapshot(model, kRunningSnapshotDelay, kRunningSuffix);
    waitUntilIdle(model, [this](AppModel& done) { snapshot(done, kFinalSnapshotDelay, ""); });
}

void DebugHooks::snapshot(AppModel& model, std::chrono::milliseconds delay, const std::string& suffix) {
    const auto path = switches(model).value("snapshot");
    if (!path) {
        return;
    }
    // The target path is worked out now, while the model is looked up only when the delay is over,
    // as it may be gone by then.
    queue_.postAfter(delay, [this, ref = model.ref(), target = DemoSwitches::snapshotPath(*path, suffix)] {
        if (AppModel* alive = ref.get()) {
            takeSnapshot(*alive, target);
        }
    });
}

void DebugHooks::takeSnapshot(AppModel& model, const std::string& path) {
    const auto& arguments = switches(model);
    if (arguments.isOn("openSettings")) {
        screens_.renderSettings(model, path);
        return;
    }
    // When no file has been analysed there is no detail sheet to draw, and the largest window is
    // captured instead.
    if (arguments.isOn("openDetails")) {
        for (const FileItemPtr& item : model.sortedItems()) {
            if (item->info()) {
                screens_.renderDetails(model, item, path);
                return;
            }
        }
    }
    screens_.captureLargestWindow(path);
}

void DebugHooks::waitUntilIdle(AppModel& model, Action then) {
    queue_.postAfter(idleCheckInterval,
                                [this, ref = model.ref(), then = std::move(then)] { checkIdle(ref, then); });
}

void DebugHooks::checkIdle(AppModelRef ref, Action then) {
    AppModel* model = ref.get();
    if (model == nullptr) {
        return;
    }
    if (!model->isBusy()) {
        then(*model);
        return;
    }
    // Posting a new look instead of looping here leaves the main queue free in between for the
    // work being waited for.
    waitUntilIdle(*model, std::move(then));
}

void DebugHooks::showDemoRun(AppModel& model) {
    // Without a staged run the window keeps its size and appearance and is not brought forward.
    if (!DemoRun::stage(model)) {
        return;
    }
    const auto& arguments = switches(model);
    if (auto text = arguments.value("windowSize")) {
        if (auto size = DemoSwitches::windowSize(*text)) {
            screens_.resizeWidestWindow(size->first, size->second);
        }
    }
    if (arguments.isOn("demoDark")) {
        screens_.useDarkAppearance();
    }
    screens_.activateWidestWindow();
}
