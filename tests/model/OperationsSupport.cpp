/*
 * Drives the model's operations on real files and looks at what they leave on disk. Clips are put
 * in place with a date relative to the fake clock, the manual queue runs until the model is idle,
 * and leftovers, log and work folders are then read back. The VMAF fixture narrows the tool search
 * before a model starts and widens it again afterwards.
 */
#include "tests/model/OperationsSupport.h"

#include "engine/media/Log.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/tools/Tools.h"
#include "tests/support/RealVmaf.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace opstest {

fs::path OperationsTest::addClip(const std::string& clip, const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(testsupport::clipsDir() / clip, target, fs::copy_options::overwrite_existing);
    // Has to follow the copy, which writes the file anew.
    setModified(target, clock.now() - std::chrono::hours(1));
    return target;
}

void setModified(const fs::path& file, platform::TimePoint when) {
    // The file clock may count from another epoch than the system clock, so the time is converted.
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(when));
}

void OperationsTest::scan(AppModel& model, const fs::path& folder) {
    model.open(folder);
    ASSERT_TRUE(runUntilIdle(model));
}

bool OperationsTest::runUntilIdle(AppModel& model) {
    // Looks at nothing but isBusy(), so the operation to wait for must have begun before the call.
    return queue.runUntil([&] { return !model.isBusy(); });
}

FileItemPtr OperationsTest::itemNamed(const AppModel& model, const std::string& name) {
    for (const auto& item : model.items()) {
        if (item->name() == name) {
            return item;
        }
    }
    return nullptr;
}

std::vector<fs::path> OperationsTest::leftovers(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // A folder that was never created counts as having no leftovers; the iterator would throw on
    // it.
    if (!fs::exists(folder, ec)) {
        return found;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Both marks are needed: ".a.quorrin-1" is found, "a.quorrin-1" and ".a" are not.
        if (name.starts_with(".") && (name.find(".quorrin-") != std::string::npos)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

std::string OperationsTest::logText() {
    Log::flush();
    std::error_code ec;
    if (!fs::exists(Log::url(), ec)) {
        return {};
    }
    return testsupport::readFile(Log::url());
}

std::vector<fs::path> OperationsTest::workFolders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(paths_.tempDir)) {
        if (entry.path().filename().string().starts_with("Quorrin-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

void RealVmafOperationsTest::SetUp() {
    OperationsTest::SetUp();
    std::string why;
    const auto folder = testsupport::realVmafFolder(why);
    if (!folder) {
        QUORRIN_WITHOUT_REAL_VMAF(why);
    }
    Tools::setSearchFolders({*folder});
}

void RealVmafOperationsTest::TearDown() {
    // The search folders are static state that outlasts the fixture, so they are reset for the
    // tests that follow.
    Tools::setSearchFolders({});
    OperationsTest::TearDown();
}

std::unique_ptr<AppModel> RealVmafOperationsTest::vmafModel() {
    auto model = startedModel();
    // These failures do not end the test, as a function that returns a value cannot use the fatal
    // assertions. The order matters: hasVMAF is read only once tools exist.
    if (!model->tools()) {
        ADD_FAILURE() << "no tools: " << model->toolError().value_or("");
    } else if (!model->tools()->hasVMAF) {
        ADD_FAILURE() << model->tools()->ffmpeg << " lists no libvmaf filter";
    }
    model->updateSettings(
        [](ConversionSettings& settings) { settings.outputMode = OutputMode::separateFolder; });
    return model;
}

fs::path RealVmafOperationsTest::addRichClip(const fs::path& target) {
    fs::create_directories(target.parent_path());
    const auto made = ProcessRunner::run(Tools::locate().ffmpeg,
                                         {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                          "-i", "testsrc2=size=128x72:rate=25:duration=2", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-qp", "4", target.string()});
    EXPECT_EQ(made.status, 0) << made.stderrText();
    setModified(target, clock.now() - std::chrono::hours(1));
    return target;
}

ActivityRecorder::ActivityRecorder(AppModel& model, platform::ManualMainQueue& queue)
    : model_(model), queue_(queue), last_(model.activity()) {
    queue_.setAfterEachTask([this] { look(); });
}

ActivityRecorder::~ActivityRecorder() {
    // The hook holds `this`, so it must go before the recorder does, and the queue must outlive
    // both.
    queue_.setAfterEachTask(nullptr);
}

void ActivityRecorder::look() {
    if (model_.activity() != last_) {
        last_ = model_.activity();
        seen.push_back(*last_);
    }
}

} // namespace opstest
