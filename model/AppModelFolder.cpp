// Opening a folder. The scan itself comes with the folder analysis.
#include "model/AppModel.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

namespace {

constexpr const char* kLastFolderKey = "lastFolder";

// The folder as an absolute path without "." and ".." components or a trailing slash.
std::filesystem::path standardized(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec) {
        absolute = folder;
    }
    std::filesystem::path normal = absolute.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

void AppModel::open(const std::filesystem::path& folder) {
    if (isBusy()) {
        return;
    }
    setRootURL(standardized(folder));
    // The volume is looked up by the scan, off the main thread: a dead mount can block that for minutes.
    setStorage(std::nullopt);
    // Exactly as given: the folder dialog starts in its parent next time.
    store_->setValue(kLastFolderKey, folder.string());
    rescan();
}

