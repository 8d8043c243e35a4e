#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/tools/Tools.h"
#include "model/FileItem.h"
#include "model/RowID.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AppModel;
class WorkerPool;

// The sampling run: quality searches of evenly spread files, one after the other, each stored under
// the video key of the run's start, with a re-plan after every file. Its steps run on the main thread;
// its worker holds weak references to it only.
class SamplingOperation : public std::enable_shared_from_this<SamplingOperation> {
public:
    // Picks up to `count` files (all when none) whose video would be re-encoded and that have no
    // measurement for the current settings, spread over the table (`only`: among these rows), and
    // measures them; a start that finds nothing explains itself. The caller has checked that the
    // model is idle and has the tools.
    static void start(AppModel& model, std::optional<int> count, const std::optional<std::set<RowID>>& only);

    SamplingOperation(AppModel& model, std::vector<MutableFileItemPtr> picks, const ConversionSettings& settings,
                      Tools tools);

private:
    struct Measured;

    void measure(std::size_t position);
    void measured(std::size_t position, Measured answer);
    void end();

    AppModel& model_;
    std::vector<MutableFileItemPtr> picks_;
    ConversionSettings settings_;
    std::string videoKey_;
    Tools tools_;
    std::filesystem::path folder_; // one work folder for the whole run
    std::shared_ptr<WorkerPool> pool_;
};
