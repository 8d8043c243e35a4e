/*
 * Holds the model's state and turns each assignment into a change notice. The constructor fills in
 * absent services, wires the change log to the table and the derived counts, and then loads the
 * settings and starts the tool search. Setters store a value and call notify(), which records the
 * field in the change log and marks the table stale when its rows may differ. Records are attached
 * to the same log, so the caches over them (positions, files at work, track counts, run order)
 * follow a record's changes through two watches. Stopping requests an end and returns, while the
 * destructor releases the operations themselves.
 */
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "model/operations/ConversionRunOperation.h"
#include "platform/InstanceLock.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include "engine/media/Log.h"
#include "model/ChangeLog.h"
#include "model/FileTable.h"
#include "model/ParallelFor.h"
#include "model/WritableRecord.h"
#include "platform/ChildProcess.h"

namespace {

NoSleepInhibitor noSleepInhibitor;
NoDesktopShell noDesktopShell;
NoFolderPicker noFolderPicker;
NoStatusServer noStatusServer;
NoAfterScanHook noAfterScanHook;

class NoOtherInstance final : public platform::InstanceCheck {
public:
    bool otherInstanceRunning() const override { return false; }
};
const NoOtherInstance noOtherInstance;

// Leaves every service the caller did not give as one that does nothing.
AppServices completed(AppServices services) {
    if (services.clock == nullptr) {
        services.clock = &platform::SystemClock::shared();
    }
    if (services.instances == nullptr) {
        services.instances = &noOtherInstance;
    }
    if (services.sleepInhibitor == nullptr) {
        services.sleepInhibitor = &noSleepInhibitor;
    }
    if (services.desktop == nullptr) {
        services.desktop = &noDesktopShell;
    }
    if (services.folderPicker == nullptr) {
        services.folderPicker = &noFolderPicker;
    }
    if (services.statusServer == nullptr) {
        services.statusServer = &noStatusServer;
    }
    if (services.afterScan == nullptr) {
        services.afterScan = &noAfterScanHook;
    }
    return services;
}

} // namespace

// The services must be completed before the change log is built from their main queue; the
// initialisers run in the order of the members' declaration, so services_ has to stay declared
// ahead of changes_.
AppModel::AppModel(AppServices services)
    : services_(completed(std::move(services))), changes_(std::make_unique<ChangeLog>(*services_.mainQueue)),
      table_(std::make_unique<FileTable>()), parallel_(std::make_unique<ParallelFor>()) {
    // Reading the table brings it up to date, so subscribers never receive a change set while the
    // rows are still those of the previous state.
    changes_->setBeforeDelivery([this] { table(); });
    changes_->setStatusWatch([this](const FileID& id) { return watchStatus(id); });
    // Takes the old probe result out before adding the new one, which keeps the counts right
    // without a pass over all records. A first result has no `before` and is only added; a cleared
    // one has no `after` and is only removed.
    changes_->setInfoWatch([this](const MediaInfo* before, const MediaInfo* after) {
        if (before != nullptr) {
            trackCounts_.remove(*before);
        }
        if (after != nullptr) {
            trackCounts_.add(*after);
        }
    });
    // The order matters: the settings come from the chosen store, and the status server follows
    // the loaded statusPage setting.
    chooseStore();
    loadSettings();
    startLoadingTools();
    applyStatusServer();
}

AppModel::~AppModel() {
    // Workers first: they may still be running on copies of the settings and tools.
    operation_.reset();
    operationState_ = std::monostate{};
    startup_.reset();
    // Records that outlive the model in a view's hands report to nobody.
    for (const auto& item : items_) {
        writable(item)->attach(nullptr);
    }
}

Subscription AppModel::subscribe(std::function<void(const ChangeSet&)> callback) {
    return changes_->subscribe(std::move(callback));
}

void AppModel::deliverChanges() {
    changes_->deliver();
}

void AppModel::notify(Field field) {
    changes_->fieldChanged(field);
    switch (field) {
    case Field::items:
    case Field::rootURL:
    case Field::sortOrder:
        tableStale_ = true;
        break;
    default:
        break;
    }
}

void AppModel::prepareToQuit() {
    stop();
    // The program leaves before a stopped run has wound down: its end line is written now.
    if (auto* conversion = ModelAccess::running<ConversionRunOperation>(*this)) {
        conversion->logEnd();
    }
    // The tool search is held apart from operation_, so stop() above has not reached it.
    if (startup_) {
        startup_->requestStop();
    }
    platform::ChildProcess::killAll(); // ffmpeg and ffprobe die with their process groups
    Log::flush();
    store_->flush();
    // Both pointers can name the same store, which is then flushed just once.
    if (services_.standardStore != store_) {
        services_.standardStore->flush();
    }
}

// Returns without waiting for the operation to end. The paused flag is cleared even when no
// conversion is found running.
void AppModel::stop() {
    if (isPaused_) {
        if (auto* conversion = ModelAccess::running<ConversionRunOperation>(*this)) {
            conversion->resumeJobs();
        }
        setIsPaused(false);
    }
    if (operation_) {
        operation_->requestStop();
    }
}

// --- Observed fields -------------------------------------------------------------------------------

void AppModel::setTools(std::optional<Tools> tools) {
    tools_ = std::move(tools);
    notify(Field::tools);
}

void AppModel::setToolError(std::optional<std::string> error) {
    if (assignIfDifferent(toolError_, std::move(error))) {
        notify(Field::toolError);
    }
}

void AppModel::setRootURL(std::optional<std::filesystem::path> url) {
    if (assignIfDifferent(rootURL_, std::move(url))) {
        notify(Field::rootURL);
    }
}

void AppModel::setStorage(std::optional<StorageLocation> storage) {
    storage_ = std::move(storage);
    notify(Field::storage);
}

void AppModel::setItems(std::vector<MutableFileItemPtr> items) {
    // Old records are detached before the new ones are attached, so a record present in both lists
    // ends up attached.
    for (const auto& item : items_) {
        writable(item)->attach(nullptr);
    }
    items_.assign(items.begin(), items.end());
    itemIndex_.clear();
    itemIndex_.reserve(items_.size());
    // These are raw pointers into the records just released, so they must go together with them.
    inWork_.clear();
    runOrderCache_.invalidate();
    trackCounts_.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->attach(changes_.get());
        if (items[i]->info()) {
            trackCounts_.add(*items[i]->info());
        }
        // The position has to be entered before watchStatus() looks the id up. For a repeated id
        // the first position stays: with the same id at 2 and 5, lookups give 2.
        itemIndex_.try_emplace(items[i]->id(), i);
        watchStatus(items[i]->id());
    }
    notify(Field::items);
}

// The result is true only if the file was already in inWork_ and still belongs there. Going from
// running to uploading gives true; entering running from another state gives false, and so does
// leaving both, which also erases the entry.
bool AppModel::watchStatus(const FileID& id) {
    runOrderCache_.statusChanged(id);
    auto it = itemIndex_.find(id);
    if (it == itemIndex_.end()) {
        return false;
    }
    const FileItem& file = *items_[it->second];
    if (file.status().is(JobStatus::Kind::running) || file.status().is(JobStatus::Kind::uploading)) {
        return !inWork_.insert_or_assign(it->second, &file).second;
    }
    inWork_.erase(it->second);
    return false;
}

FileItemPtr AppModel::item(const FileID& id) const {
    auto it = itemIndex_.find(id);
    return it == itemIndex_.end() ? nullptr : items_[it->second];
}

// The pointer is borrowed from items_ and must not be kept across setItems(). Changes made through
// it are reported by the record, so the callers do not call notify().
FileItem* AppModel::editable(const FileID& id) {
    auto it = itemIndex_.find(id);
    return it == itemIndex_.end() ? nullptr : writable(items_[it->second]).get();
}

void AppModel::setFileInfo(const FileID& id, std::optional<MediaInfo> info) {
    if (FileItem* file = editable(id)) {
        file->setInfo(std::move(info));
    }
}

void AppModel::setFileStatus(const FileID& id, JobStatus status) {
    if (FileItem* file = editable(id)) {
        file->setStatus(std::move(status));
    }
}

void AppModel::setFileFps(const FileID& id, double fps) {
    if (FileItem* file = editable(id)) {
        file->setFps(fps);
    }
}

void AppModel::setSelection(std::set<RowID> selection) {
    if (assignIfDifferent(selection_, std::move(selection))) {
        notify(Field::selection);
    }
}

void AppModel::setDetailItem(FileItemPtr item) {
    detailItem_ = std::move(item);
    notify(Field::detailItem);
}

void AppModel::setSortOrder(TableSortOrder order) {
    if (assignIfDifferent(sortOrder_, std::move(order))) {
        notify(Field::sortOrder);
    }
}

void AppModel::setExpandedFolders(std::set<FolderID> folders) {
    if (assignIfDifferent(expandedFolders_, std::move(folders))) {
        notify(Field::expandedFolders);
    }
}

void AppModel::setActivity(Activity activity) {
    if (assignIfDifferent(activity_, activity)) {
        notify(Field::activity);
    }
}

// Sets the flag alone; suspending or resuming the encodes is up to the caller, as stop() does with
// resumeJobs().
void AppModel::setIsPaused(bool paused) {
    if (assignIfDifferent(isPaused_, paused)) {
        notify(Field::isPaused);
    }
}

void AppModel::setMessage(std::optional<std::string> message) {
    if (assignIfDifferent(message_, std::move(message))) {
        notify(Field::message);
    }
}

void AppModel::setRun(std::optional<RunStats> run) {
    run_ = std::move(run);
    runTotalWeight_ = run_ ? run_->totalWeight() : 0;
    // A new run shares nothing with the cached order, so the whole cache is dropped; updateRun()
    // passes the changed statistics to the cache instead.
    runOrderCache_.invalidate();
    notify(Field::run);
}

void AppModel::updateRun(const std::function<void(RunStats&)>& change) {
    if (!run_) {
        return;
    }
    // The callback edits the stored run directly and must not clear it through setRun(), since
    // run_ is read again right afterwards for the weight and the cache.
    change(*run_);
    runTotalWeight_ = run_->totalWeight();
    runOrderCache_.runChanged(*run_);
    notify(Field::run);
}

void AppModel::setStatusServerError(std::optional<std::string> error) {
    if (assignIfDifferent(statusServerError_, std::move(error))) {
        notify(Field::statusServerError);
    }
}

// Time comes from the clock service, so a caller that supplies its own clock controls what the
// model takes as the present.
platform::TimePoint AppModel::now() const {
    return services_.clock->now();
}
