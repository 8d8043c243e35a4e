#pragma once

#include "model/FileItem.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

class AppModel;
class Operation;
class WorkerPool;

// The scan of the opened folder: clean-up of earlier runs, the folder's volume and its video files
// off the main thread, then at most eight probes at a time whose results fill the records as they
// arrive. Its steps run on the main thread; its workers hold weak references to it only. The workers
// take the next file themselves and their results reach the main thread gathered for up to a tenth
// of a second (the views show them no more often): a fast disk then wakes it ten times a second, not
// once per file.
class ScanOperation : public std::enable_shared_from_this<ScanOperation> {
public:
    // Forgets the last scan's records, selection, run and notice and scans the opened folder again.
    // The caller has checked that the model is idle, has the tools and an opened folder.
    static void start(AppModel& model);

    ScanOperation(AppModel& model, std::filesystem::path root, std::filesystem::path ffprobe);

private:
    struct ProbeAnswer;
    struct Found;
    struct Probes;
    using Answers = std::vector<std::pair<std::size_t, ProbeAnswer>>;

    // The worker's first task: clean-up (unless another instance runs), the volume, the enumeration.
    void explore(Operation& operation);
    void enumerated(const Found& found);
    // Hands the records' files to the probing workers and the courier that gathers their results.
    void startProbes();
    // The results gathered since the last batch; `last`: every worker has ended, nothing follows.
    void apply(Answers answers, bool last);
    void applyOne(std::size_t index, ProbeAnswer answer);
    void end();

    AppModel& model_;
    std::filesystem::path root_;
    std::filesystem::path ffprobe_;
    std::shared_ptr<WorkerPool> pool_;
    std::vector<MutableFileItemPtr> items_;
    std::size_t done_ = 0; // results applied
};
