#include "model/operations/ScanOperation.h"

#include "engine/convert/ConversionJob.h"
#include "engine/publish/StorageLocation.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/Prober.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"
#include "platform/InstanceLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kProbesAtOnce = 8;
// How long the courier gathers results before it hands them to the main thread.
constexpr auto kGatherFor = std::chrono::milliseconds(100);
// A file modified this recently when its result is applied may still be being copied.
constexpr auto kMayStillBeCopied = std::chrono::seconds(90);

} // namespace

// The files found below the opened folder and their paths below it, both worked out off the main
// thread (resolving the paths asks the file system, which on a share can take long).
struct ScanOperation::Found {
    std::vector<fs::path> urls;
    std::vector<std::string> relativePaths;
};

// One probe's answer: the probe result or the error's text.
struct ScanOperation::ProbeAnswer {
    std::optional<MediaInfo> info;
    std::string error;
};

// What the probing workers and the courier share: the files to take in turn, and the results not yet
// handed to the main thread.
struct ScanOperation::Probes {
    explicit Probes(std::vector<SharedPath> files) : urls(std::move(files)) {}

    const std::vector<SharedPath> urls; // the records' own paths, by their index
    std::atomic<std::size_t> next{0}; // the next file to take
    std::mutex mutex;
    std::condition_variable arrived; // a result, or a worker that ended
    Answers answers;
    std::size_t probing = kProbesAtOnce; // workers that may still bring a result
};

void ScanOperation::start(AppModel& model) {
    model.setSelection({});
    model.setRun(std::nullopt);
    model.setMessage(std::nullopt);
    model.setItems({});
    model.setActivity(AppModel::Activity::scanning(0, 0));

    auto scan = std::make_shared<ScanOperation>(model, *model.rootURL(), model.tools()->ffprobe);
    Operation& operation = ModelAccess::beginOperation(model, scan);
    scan->pool_ = WorkerPool::start(operation, kProbesAtOnce + 1); // the probes and their courier
    scan->explore(operation);
}

ScanOperation::ScanOperation(AppModel& model, fs::path root, fs::path ffprobe)
    : model_(model), root_(std::move(root)), ffprobe_(std::move(ffprobe)) {}

void ScanOperation::explore(Operation& operation) {
    const AppServices& services = ModelAccess::services(model_);
    pool_->submit([post = operation.poster(), weakScan = weak_from_this(), instances = services.instances,
                   recover = services.recoverSwaps, root = root_](std::stop_token) {
        post([weakScan, storage = StorageLocation::detect(root)](AppModel& model) {
            if (weakScan.lock()) {
                model.setStorage(storage);
            }
        });
        // Another instance may be working with these very files: then nothing is cleaned up. The test
        // reads a folder, so it is made here and not on the main thread.
        if (!instances->otherInstanceRunning()) {
            // Both report their own problems in the log; the scan goes on regardless.
            try {
                // Interrupted swaps first: a parked original must be back before leftovers are judged.
                if (recover) {
                    recover();
                } else {
                    SwapJournal::recover();
                }
            } catch (const std::exception&) {
            }
            try {
                Prober::removeLeftovers(root);
                // In separate-folder mode the temporary files of a crashed run lie in the output folder.
                std::error_code ec;
                const fs::path output = ConversionJob::outputRoot(root);
                if (fs::is_directory(output, ec)) {
                    Prober::removeLeftovers(output);
                }
                ConversionJob::removeRunLeftovers(root);
            } catch (const std::exception&) {
            }
        }
        Found found;
        try {
            found.urls = Prober::findVideos(root);
        } catch (const std::exception&) {
            // Never expected; an unreadable tree simply yields no files.
        }
        found.relativePaths.reserve(found.urls.size());
        for (const fs::path& url : found.urls) {
            found.relativePaths.push_back(Prober::relativePath(url, root));
        }
        post([weakScan, found = std::move(found)](AppModel&) {
            if (auto scan = weakScan.lock()) {
                scan->enumerated(found);
            }
        });
    });
}

void ScanOperation::enumerated(const Found& found) {
    const std::vector<fs::path>& urls = found.urls;
    if (ModelAccess::operation(model_)->stopRequested()) {
        // Stopped while the folder was being read: no records, no probes, nothing to plan.
        model_.setActivity(AppModel::Activity::idle());
        return;
    }
    items_.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        items_.push_back(std::make_shared<FileItem>(urls[i], FileItem::RelativePath{found.relativePaths[i]}));
    }
    model_.setItems(items_);
    model_.setActivity(AppModel::Activity::scanning(0, static_cast<int>(urls.size())));
    if (urls.empty()) {
        end();
        return;
    }
    startProbes();
}

void ScanOperation::startProbes() {
    std::vector<SharedPath> urls;
    urls.reserve(items_.size());
    for (const auto& item : items_) {
        urls.emplace_back(item->id().sharedPath());
    }
    auto probes = std::make_shared<Probes>(std::move(urls));
    // The workers first: a pool that a stop has thinned out runs them before the courier that waits
    // for them.
    for (std::size_t i = 0; i < kProbesAtOnce; ++i) {
        pool_->submit([probes, ffprobe = ffprobe_](std::stop_token stop) {
            // A stop lets the probes under way end (they report it) and starts no further one.
            while (!stop.stop_requested()) {
                const std::size_t index = probes->next.fetch_add(1);
                if (index >= probes->urls.size() || stop.stop_requested()) {
                    break;
                }
                ProbeAnswer answer;
                try {
                    answer.info = Prober::probe(probes->urls[index].path(), ffprobe, stop);
                } catch (const std::exception& error) {
                    answer.error = OperationSteps::describe(error);
                }
                std::scoped_lock lock(probes->mutex);
                probes->answers.emplace_back(index, std::move(answer));
                probes->arrived.notify_one();
            }
            std::scoped_lock lock(probes->mutex);
            --probes->probing;
            probes->arrived.notify_one();
        });
    }
    Operation::Poster post = ModelAccess::operation(model_)->poster();
    pool_->submit([probes, post = std::move(post), weakScan = weak_from_this()](std::stop_token) {
        std::unique_lock lock(probes->mutex);
        bool last = false;
        while (!last) {
            probes->arrived.wait(lock, [&] { return !probes->answers.empty() || probes->probing == 0; });
            // What arrives meanwhile goes along; the last worker's end sends at once.
            probes->arrived.wait_for(lock, kGatherFor, [&] { return probes->probing == 0; });
            last = probes->probing == 0;
            Answers answers = std::exchange(probes->answers, {});
            lock.unlock();
            post([weakScan, answers = std::move(answers), last](AppModel&) mutable {
                if (auto scan = weakScan.lock()) {
                    scan->apply(std::move(answers), last);
                }
            });
            lock.lock();
        }
    });
}

void ScanOperation::apply(Answers answers, bool last) {
    for (auto& [index, answer] : answers) {
        applyOne(index, std::move(answer));
    }
    if (last) {
        end();
    }
}

void ScanOperation::applyOne(std::size_t index, ProbeAnswer answer) {
    FileItem& item = *items_[index];
    if (!answer.info) {
        item.setProbeError(answer.error);
        item.setIncluded(false);
    } else {
        const MediaInfo& info = *answer.info;
        const bool recent = model_.now() - info.modified < kMayStillBeCopied;
        const bool hasVideo = info.video.has_value();
        item.setInfo(std::move(answer.info));
        if (recent) {
            item.setMayBeIncomplete(true);
            item.setIncluded(false);
        }
        if (!hasVideo) {
            item.setIncluded(false);
        }
    }
    ++done_;
    model_.setActivity(
        AppModel::Activity::scanning(static_cast<int>(done_), static_cast<int>(items_.size())));
}

void ScanOperation::end() {
    model_.setActivity(AppModel::Activity::idle());
    model_.recompute();
    if (items_.empty()) {
        model_.setMessage("In diesem Ordner wurden keine Videodateien gefunden.");
    }
    // The hook may start the next operation, which replaces this one: nothing of it is touched after.
    ModelAccess::services(model_).afterScan->afterScan(model_);
}
