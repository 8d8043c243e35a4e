// Opening a folder through the dialog or a drop, its scan, and the inclusion of files.
#include "model/AppModel.h"
#include "model/FolderPicker.h"
#include "model/WritableRecord.h"
#include "model/operations/ScanOperation.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLastFolderKey = "lastFolder";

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
    std::thread([&queue = *services_.mainQueue, ref = ref(), folder = dropped.front()] {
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
    ScanOperation::start(*this);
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
