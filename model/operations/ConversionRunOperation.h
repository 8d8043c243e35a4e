#pragma once

#include "engine/convert/ConversionOutcome.h"
#include "engine/media/ConversionSettings.h"
#include "engine/tools/Tools.h"
#include "model/FileItem.h"
#include "platform/VolumeFallbacks.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class AppModel;
class ConversionJob;
class FileConversion;
class WorkerPool;

// The conversion run: the actionable files in table order, at most max(1, parallelJobs) in work, each
// replaced by the next one as it ends; pause, resume and the end of the run. It fixes at its start
// what every file is converted with and keeps it to its end. Its steps run on the main thread; the
// workers get copies of what they need and hold weak references to it only.
class ConversionRunOperation : public std::enable_shared_from_this<ConversionRunOperation> {
public:
    // Takes every actionable file in table order into a new run and starts the first ones; a start
    // that finds nothing to convert explains itself. The caller has checked that the model is idle,
    // has the tools and an opened folder.
    static void start(AppModel& model);

    ConversionRunOperation(AppModel& model, std::vector<MutableFileItemPtr> files, const ConversionSettings& settings,
                           Tools tools, std::filesystem::path root);

    // Every file is converted with these, whatever changes meanwhile.
    const ConversionSettings& settings() const { return settings_; }
    const Tools& tools() const { return tools_; }
    const std::filesystem::path& root() const { return root_; }
    const std::string& videoKey() const { return videoKey_; }
    WorkerPool& pool() { return *pool_; }

    // Where the file's result goes when the run moved it aside from its own target name, as decided
    // in table order at the start, so that two files bound for one name always get the same one of the
    // two names; none: the file's own target (ConversionJob::targetURL, worked out off this thread: in
    // separate-folder mode it resolves the file's folder on the file system).
    std::optional<std::filesystem::path> movedTargetOf(const FileItem& item) const;
    // The outputs this run placed: another file of the run that maps to the same name must not take
    // one of them for its own finished conversion.
    bool hasPlaced(const std::filesystem::path& output) const { return placed_.contains(output); }
    void placed(const std::filesystem::path& output) { placed_.insert(output); }

    // The conversion jobs that run at the moment, by their file's id: pause and stop reach their
    // encodes.
    const std::map<std::filesystem::path, std::shared_ptr<ConversionJob>>& jobs() const { return jobs_; }
    void jobStarted(const std::filesystem::path& id, std::shared_ptr<ConversionJob> job);
    void jobEnded(const std::filesystem::path& id);
    void suspendJobs();
    void resumeJobs();
    // The run's end line in the log with its figures so far, once: at its end, or when the program
    // quits before the stopped run has wound down.
    void logEnd();

    // Books one file's end into the run's statistics; no outcome: it failed.
    void book(const FileItem& item, const std::optional<ConversionOutcome>& outcome);
    // The launcher badge: the run's progress in whole percent while converting, else none.
    void updateBadge();
    // A file's turn is over, whatever became of it: the run lets it go and is refilled or ends.
    void turnEnded(const FileConversion& turn);

private:
    // Decides the targets off the main thread (in separate-folder mode that resolves every file's
    // folder on the file system, a share perhaps), then starts the first files.
    void begin();
    void targetsDecided(std::vector<std::pair<std::size_t, std::filesystem::path>> moved);
    void startNext();
    void convert(const MutableFileItemPtr& item);
    void fileEnded();
    // One refill after an ended file: waits while paused, then starts the next file if one is left.
    void refill();
    void end();

    AppModel& model_;
    std::vector<MutableFileItemPtr> files_; // in table order at the start
    ConversionSettings settings_;
    Tools tools_;
    std::filesystem::path root_;
    std::string videoKey_;
    std::size_t limit_ = 1; // files in work at most
    std::shared_ptr<WorkerPool> pool_;
    // The targets that differ from the file's own target name (those moved aside from a name that
    // another file of the run takes first), by file id; a run of a hundred thousand files has few.
    std::unordered_map<FileID, std::filesystem::path> targets_;
    std::size_t next_ = 0;           // the position of the next file to start
    std::size_t inWork_ = 0;         // files started and not yet ended
    std::size_t waitingRefills_ = 0; // ended files whose replacement waits for the pause to end
    std::set<std::filesystem::path> placed_;
    std::map<std::filesystem::path, std::shared_ptr<ConversionJob>> jobs_;
    // The files in work, owned here: the workers that handle them hold weak references only.
    std::map<const FileConversion*, std::shared_ptr<FileConversion>> turns_;
    bool endLogged_ = false;
    // The slower ways the volumes forced during the run, logged once per volume at its end.
    platform::fallbacks::Record fallbacks_;
};
