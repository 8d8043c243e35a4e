// Opening a folder and its scan: clean-up of earlier runs, enumeration, and at most eight probes at a
// time whose results fill the records as they arrive; and the inclusion of files.
#include "engine/convert/ConversionJob.h"
#include "engine/tools/Prober.h"
#include "engine/publish/SwapJournal.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "model/WritableRecord.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLastFolderKey = "lastFolder";
constexpr std::size_t kProbesAtOnce = 8;
// A file modified this recently when its result is applied may still be being copied.
constexpr auto kMayStillBeCopied = std::chrono::seconds(90);

// One probe's answer: the probe result or the error's text.
struct ProbeAnswer {
    std::optional<MediaInfo> info;
    std::string error;
};

// What the scan keeps between its steps on the main thread.
struct Scan {
    fs::path root;
    fs::path ffprobe;
    std::shared_ptr<WorkerPool> pool;
    std::vector<MutableFileItemPtr> items;
    std::size_t next = 0; // the index of the next record to probe
    std::size_t done = 0; // results applied
    std::size_t inFlight = 0;
};

void probeNext(AppModel& model, const std::shared_ptr<Scan>& scan);

void endScan(AppModel& model, const Scan& scan) {
    model.setActivity(AppModel::Activity::idle());
    model.recompute();
    if (scan.items.empty()) {
        model.setMessage("In diesem Ordner wurden keine Videodateien gefunden.");
    }
    ModelAccess::services(model).afterScan->afterScan(model);
}

void apply(AppModel& model, const std::shared_ptr<Scan>& scan, std::size_t index, ProbeAnswer answer) {
    FileItem& item = *scan->items[index];
    if (!answer.info) {
        item.setProbeError(answer.error);
        item.setIncluded(false);
    } else {
        const MediaInfo& info = *answer.info;
        const bool recent = model.now() - info.modified < kMayStillBeCopied;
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
    --scan->inFlight;
    ++scan->done;
    model.setActivity(
        AppModel::Activity::scanning(static_cast<int>(scan->done), static_cast<int>(scan->items.size())));
    Operation* operation = ModelAccess::operation(model);
    if (operation != nullptr && !operation->stopRequested()) {
        probeNext(model, scan);
    }
    if (scan->inFlight == 0) {
        endScan(model, *scan);
    }
}

void probeNext(AppModel& model, const std::shared_ptr<Scan>& scan) {
    if (scan->next >= scan->items.size()) {
        return;
    }
    const std::size_t index = scan->next++;
    ++scan->inFlight;
    scan->pool->submit([post = ModelAccess::operation(model)->poster(), weakScan = std::weak_ptr(scan), index,
                        url = scan->items[index]->url(), ffprobe = scan->ffprobe](std::stop_token stop) {
        ProbeAnswer answer;
        try {
            answer.info = Prober::probe(url, ffprobe, stop);
        } catch (const std::exception& error) {
            answer.error = OperationSteps::describe(error);
        }
        post([weakScan, index, answer = std::move(answer)](AppModel& again) mutable {
            if (auto current = weakScan.lock()) {
                apply(again, current, index, std::move(answer));
            }
        });
    });
}

void enumerated(AppModel& model, const std::shared_ptr<Scan>& scan, const std::vector<fs::path>& urls) {
    if (ModelAccess::operation(model)->stopRequested()) {
        // Stopped while the folder was being read: no records, no probes, nothing to plan.
        model.setActivity(AppModel::Activity::idle());
        return;
    }
    scan->items.reserve(urls.size());
    for (const auto& url : urls) {
        scan->items.push_back(std::make_shared<FileItem>(url, scan->root));
    }
    model.setItems(scan->items);
    model.setActivity(AppModel::Activity::scanning(0, static_cast<int>(urls.size())));
    if (urls.empty()) {
        endScan(model, *scan);
        return;
    }
    while (scan->inFlight < kProbesAtOnce && scan->next < scan->items.size()) {
        probeNext(model, scan);
    }
}

} // namespace

void AppModel::chooseFolder() {
    if (isBusy()) {
        return;
    }
    FolderPicker::Request request;
    request.prompt = "Analysieren";
    request.message = "Ordner mit Videos wählen – Unterordner werden mit durchsucht.";
    if (auto last = store_->string(kLastFolderKey)) {
        // "/Filme/Alt/" and "/Filme/Alt/." name the folder Alt too: the dialog starts in /Filme.
        fs::path folder = fs::path(*last).lexically_normal();
        if (!folder.has_filename() && folder.has_relative_path()) {
            folder = folder.parent_path();
        }
        request.startFolder = folder.parent_path();
    }
    if (auto chosen = services_.folderPicker->chooseFolder(request)) {
        open(*chosen);
    }
}

bool AppModel::handleDrop(const std::vector<std::filesystem::path>& dropped) {
    if (isBusy() || dropped.empty()) {
        return false;
    }
    // Only the first item counts; a file or a missing path is accepted and ignored. Whether it is a
    // folder is asked off the main thread: on a dead network mount the answer can take minutes, and
    // nothing waits for it.
    std::thread([&queue = mainQueue(), ref = ref(), folder = dropped.front()] {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            queue.post([ref, folder] {
                if (AppModel* model = ref.get()) {
                    model->open(folder);
                }
            });
        }
    }).detach();
    return true;
}

void AppModel::rescan() {
    if (!rootURL_ || !tools_ || isBusy()) {
        return;
    }
    setSelection({});
    setRun(std::nullopt);
    setMessage(std::nullopt);
    setItems({});
    setActivity(Activity::scanning(0, 0));
    const bool cleanUp = !otherInstanceRunning();

    Operation& operation = beginOperation();
    auto scan = std::make_shared<Scan>();
    operationState_ = scan;
    scan->root = *rootURL_;
    scan->ffprobe = tools_->ffprobe;
    scan->pool = WorkerPool::start(operation, kProbesAtOnce);
    scan->pool->submit([post = operation.poster(), weakScan = std::weak_ptr(scan), cleanUp,
                        recover = services_.recoverSwaps, root = *rootURL_](std::stop_token) {
        post([weakScan, storage = StorageLocation::detect(root)](AppModel& model) {
            if (weakScan.lock()) {
                model.setStorage(storage);
            }
        });
        if (cleanUp) {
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
        std::vector<fs::path> urls;
        try {
            urls = Prober::findVideos(root);
        } catch (const std::exception&) {
            // Never expected; an unreadable tree simply yields no files.
        }
        post([weakScan, urls = std::move(urls)](AppModel& model) {
            if (auto current = weakScan.lock()) {
                enumerated(model, current, urls);
            }
        });
    });
}

void AppModel::setIncluded(const std::set<RowID>& ids, std::optional<bool> included) {
    const std::set<FileID> files = fileIDs(ids);
    for (const auto& item : items_) {
        if (!item->info() || !files.contains(item->id())) {
            continue;
        }
        writable(item)->setIncluded(included.value_or(!item->included()));
    }
}
