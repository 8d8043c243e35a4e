#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "model/FileItem.h"

#include <filesystem>
#include <memory>
#include <string>

class AppModel;
class ConversionRunOperation;

// One file's turn in a conversion run: still there and unchanged, skipped when its output exists,
// planned, its quality value searched or reused, the pause wait, the conversion job with live status,
// and the booking of its end. Owned by its run; its steps run on the main thread, its workers hold
// weak references to it only.
class FileConversion : public std::enable_shared_from_this<FileConversion> {
public:
    // `item` has a probe result.
    FileConversion(AppModel& model, std::weak_ptr<ConversionRunOperation> run, MutableFileItemPtr item);

    // Starts the checks before the conversion. The run hears of the end of the turn, whatever became
    // of the file, through turnEnded().
    void begin();

private:
    struct Checked;
    struct Searched;
    struct Converted;

    // The turn's run; it exists while the run's steps run (the model holds it until the next
    // operation).
    ConversionRunOperation& run() const { return *run_.lock(); }
    bool stopped() const;

    void checked(Checked answer);
    void planned();
    void search();
    void searched(Searched answer);
    void applyMeasurement(const SampleResult& measured);
    void afterPause();
    void startJob();
    void converted(Converted answer);
    // A failure before the conversion job: the file's status, its booking and its log entry.
    void fail(const char* stage, const std::string& text);
    void end();

    AppModel& model_;
    std::weak_ptr<ConversionRunOperation> run_; // the run owns its turns
    MutableFileItemPtr item_;
    MediaInfo info_;
    std::filesystem::path target_; // where the result goes, worked out by the checks before it
    Plan plan_;
};
