#pragma once

#include "engine/convert/ConversionOutcome.h"
#include "engine/media/ConversionSettings.h"
#include "engine/tools/Tools.h"
#include "model/FileItem.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AppModel;
class WorkerPool;

// What a conversion run fixes at its start and keeps to its end. Main thread only; the workers get
// copies of what they need.
struct ConversionRun {
    std::vector<MutableFileItemPtr> files; // in table order at the start
    ConversionSettings settings;    // every file is converted with these, whatever changes meanwhile
    Tools tools;
    std::filesystem::path root;
    std::string videoKey;
    std::size_t limit = 1; // files in work at most
    std::shared_ptr<WorkerPool> pool;

    // Where each file's result goes (by file id), decided in table order at the start, so that two
    // files bound for one name always get the same one of the two names.
    std::map<std::filesystem::path, std::filesystem::path> targets;

    std::size_t next = 0;           // the position of the next file to start
    std::size_t inWork = 0;         // files started and not yet ended
    std::size_t waitingRefills = 0; // ended files whose replacement waits for the pause to end
    // The outputs this run placed: another file of the run that maps to the same name must not
    // take one of them for its own finished conversion.
    std::set<std::filesystem::path> placed;
    // The files in work, owned here: the workers that handle them hold weak references only.
    std::set<std::shared_ptr<void>> turns;
};

namespace ConversionSteps {

// Converts one file of the run; calls fileEnded() on the main thread once the file's turn is over,
// whatever became of it.
void convert(AppModel& model, const std::shared_ptr<ConversionRun>& run,
             const MutableFileItemPtr& item);

// The scheduler's step after a file's turn: refills the run or ends it.
void fileEnded(AppModel& model, const std::shared_ptr<ConversionRun>& run);

// Books one file's end into the run's statistics; no outcome: it failed.
void finish(AppModel& model, const FileItem& item, const std::optional<ConversionOutcome>& outcome);

// The launcher badge: the run's progress in whole percent while converting, else none.
void updateBadge(AppModel& model);

} // namespace ConversionSteps
