#pragma once

#include "model/AppModel.h"
#include "tests/model/ModelFakes.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the tests of the model's operations share: real clips in folders of the test, and waits that
// run the manual main queue until the model has come to rest.
namespace opstest {

class OperationsTest : public modeltest::ModelTest {
protected:
    OperationsTest() { realTools = true; }

    // Copies a generated clip to `target` (folders created), dated an hour before the fake clock so
    // that it does not count as still being copied.
    std::filesystem::path addClip(const std::string& clip, const std::filesystem::path& target);
    // Opens the folder and runs the queue until its scan has ended.
    void scan(AppModel& model, const std::filesystem::path& folder);
    // Runs the queue until the model is idle; false when it did not get there.
    bool runUntilIdle(AppModel& model);
    // The record whose file has this name.
    static FileItemPtr itemNamed(const AppModel& model, const std::string& name);
    // Hidden temporary and upload files of our own below the folder.
    static std::vector<std::filesystem::path> leftovers(const std::filesystem::path& folder);
    // The log so far.
    static std::string logText();
    // The sample work folders ("Quorrin-…") in the temporary folder.
    std::vector<std::filesystem::path> workFolders() const;
};

// Operations on the real ffmpeg with libvmaf: the tool search looks only in its folder. Without that
// ffmpeg the test is skipped (or fails where the real measurement is required).
class RealVmafOperationsTest : public OperationsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A started model whose located tools measure VMAF, writing into a separate folder.
    std::unique_ptr<AppModel> vmafModel();
    // A 2 s clip at 128x72 encoded nearly lossless, so that re-encoding it clearly saves (a measured
    // bitrate near the source's would keep the video instead).
    std::filesystem::path addRichClip(const std::filesystem::path& target);
};

// Dates the file's last modification.
void setModified(const std::filesystem::path& file, platform::TimePoint when);

// Every activity the model went through, in order: looked at after each step on the main queue (and
// at the start), so that steps whose change sets are delivered together still count one by one.
class ActivityRecorder {
public:
    ActivityRecorder(AppModel& model, platform::ManualMainQueue& queue);
    ~ActivityRecorder();
    ActivityRecorder(const ActivityRecorder&) = delete;
    ActivityRecorder& operator=(const ActivityRecorder&) = delete;

    std::vector<Activity> seen;

private:
    void look();

    AppModel& model_;
    platform::ManualMainQueue& queue_;
    std::optional<Activity> last_;
};

} // namespace opstest
