#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/plan/Segment.h"
#include "engine/publish/StorageLocation.h"
#include "engine/tools/Tools.h"
#include "model/Activity.h"
#include "model/AppModelRef.h"
#include "model/AppServices.h"
#include "model/Binding.h"
#include "model/ChangeSet.h"
#include "model/ChangeSignal.h"
#include "model/FileItem.h"
#include "model/RunOrderCache.h"
#include "model/RunStats.h"
#include "model/SleepInhibitor.h"
#include "model/TableNode.h"
#include "model/Totals.h"
#include "model/TrackCounts.h"
#include "platform/Clock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

class ChangeLog;
class ConversionRunOperation;
class FileTable;
class Operation;
class ParallelFor;
class ProbeClipOperation;
class SamplingOperation;
class ScanOperation;
class StatusServer;
namespace platform {
class MainQueue;
class SettingsStore;
} // namespace platform

// The one model of the application: the window, the settings panels and the status page read it, and
// every user action reaches the engine through its operations. It lives on the main thread only.
//
// Views subscribe to change sets: what changed during one step on the main thread (fields, and per
// file the parts of its record), delivered once at the end of the step. Assigning a value equal to the
// stored one to a field whose type has equality (texts, paths, sets, flags, the activity, the
// settings, the sort order) stores it without a change and without further effect; the tools, the
// volume, the records, the detail record and the run statistics count as changed on every assignment,
// and so does every change in place.
class AppModel {
public:
    using Activity = ::Activity;

    using Field = ModelField;

    using LanguageCount = ::LanguageCount;

    // Chooses the settings store, loads the settings, starts the search for the tools in the
    // background and applies the status server.
    explicit AppModel(AppServices services);
    // Releases what the model holds. A background operation is stopped and its threads joined.
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Called once at the end of every step on the main thread in which something changed.
    [[nodiscard]] Subscription subscribe(std::function<void(const ChangeSet&)> callback);
    // Delivers the changes gathered so far at once instead of at the end of the step.
    void deliverChanges();
    AppModelRef ref() const { return AppModelRef(const_cast<AppModel*>(this), alive_); }

    // --- Observed fields ---------------------------------------------------------------------------

    // The found ffmpeg and ffprobe; set once when the search at start-up succeeds.
    const std::optional<Tools>& tools() const { return tools_; }
    void setTools(std::optional<Tools> tools);
    // Why the search for the tools failed.
    const std::optional<std::string>& toolError() const { return toolError_; }
    void setToolError(std::optional<std::string> error);

    // The opened folder and its volume.
    const std::optional<std::filesystem::path>& rootURL() const { return rootURL_; }
    void setRootURL(std::optional<std::filesystem::path> url);
    const std::optional<StorageLocation>& storage() const { return storage_; }
    void setStorage(std::optional<StorageLocation> storage);

    // The records of the last scan, in the order of the found files.
    const std::vector<FileItemPtr>& items() const { return items_; }
    void setItems(std::vector<MutableFileItemPtr> items);
    // The record of this id, or null.
    FileItemPtr item(const FileID& id) const;

    // Plain assignments to one record (the demonstration hooks stage a run with them). Nothing for an
    // id that is no record's.
    void setFileInfo(const FileID& id, std::optional<MediaInfo> info);
    void setFileStatus(const FileID& id, JobStatus status);
    void setFileFps(const FileID& id, double fps);

    // The selected table rows: file ids and folder ids.
    const std::set<RowID>& selection() const { return selection_; }
    void setSelection(std::set<RowID> selection);
    // The file whose detail sheet is open.
    const FileItemPtr& detailItem() const { return detailItem_; }
    void setDetailItem(FileItemPtr item);
    const TableSortOrder& sortOrder() const { return sortOrder_; }
    void setSortOrder(TableSortOrder order);
    // The folder rows that are open in the table.
    const std::set<FolderID>& expandedFolders() const { return expandedFolders_; }
    void setExpandedFolders(std::set<FolderID> folders);

    // The user's conversion settings. A different value is saved at once and re-plans every file; a
    // change of preventSleep re-applies sleep prevention, one of statusPage the status server.
    const ConversionSettings& settings() const { return settings_; }
    void setSettings(ConversionSettings settings);
    // A change in place (a binding to one member): always notifies; the rest as above when the value
    // differs afterwards.
    void updateSettings(const std::function<void(ConversionSettings&)>& change);

    const Activity& activity() const { return activity_; }
    void setActivity(Activity activity);
    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool paused);
    // The one notice the window shows.
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    // The statistics of the current or last conversion run.
    const std::optional<RunStats>& run() const { return run_; }
    void setRun(std::optional<RunStats> run);
    // Changes the run's statistics in place; notifies. Does nothing without a run.
    void updateRun(const std::function<void(RunStats&)>& change);
    // Why the status server cannot serve, shown instead of its addresses.
    const std::optional<std::string>& statusServerError() const { return statusServerError_; }
    void setStatusServerError(std::optional<std::string> error);

    // --- State ---------------------------------------------------------------------------------------

    // Something runs: a scan, a sampling run, a conversion run or a probe clip.
    bool isBusy() const { return !activity_.isIdle(); }

    // Starts or stops the status server after the statusPage setting.
    void applyStatusServer();
    // The status server while the statusPage setting is on (also one that could not listen).
    const StatusServer* statusServer() const { return statusServer_.get(); }
    // The port the status server listens on: "statusPort" of the launch arguments or the standard
    // preferences (0 to 65535), else the built-in one.
    int statusPort() const;
    // The port the status page is reached under: the one the server listens on (for a configured 0
    // the system picks it), else statusPort().
    int statusPagePort() const;
    // The reason of the run that wants the computer kept awake, or none; applies sleep prevention.
    const std::optional<std::string>& sleepReason() const { return sleepReason_; }
    void setSleepReason(std::optional<std::string> reason);
    // Sleep is prevented exactly while a reason is set and the preventSleep setting is on.
    void applySleepPrevention();
    bool isPreventingSleep() const { return sleepActivity_ != nullptr; }

    // Stops whatever background operation runs; a paused conversion is resumed first.
    void stop();

    // The settings store in use: the standard one, or the ".test" one of a launch with "openFolder".
    platform::SettingsStore& store() { return *store_; }

    // --- Folder (the scan that follows comes with folder analysis) ----------------------------------

    // Opens a folder and starts its scan. Nothing while busy.
    void open(const std::filesystem::path& folder);
    // Scans the opened folder again. Needs an opened folder, the tools and an idle model.
    void rescan();

    // --- Operations: scan, conversion, sampling, probe clip -----------------------------------------

    // Quitting: stops the work, ends every child process, flushes the log and the settings saves still
    // under way, and waits for no worker, which may hang on a dead network mount. The caller then exits without destroying the
    // model (its destructor would join the workers).
    void prepareToQuit();

    // Shows the folder dialog and opens the chosen folder. Nothing while busy.
    void chooseFolder();
    // A drop on the window: accepted unless busy or empty; the first dropped item, when it is a
    // folder, is opened through the main queue.
    bool handleDrop(const std::vector<std::filesystem::path>& dropped);
    // Sets the inclusion of the analysed files among the ids (files, or folder rows for their files),
    // or flips each of them when `included` is none. Works during any run; nothing is re-planned.
    void setIncluded(const std::set<RowID>& ids, std::optional<bool> included);

    // Converts every actionable file in table order, max(1, parallelJobs) at a time.
    void startConversion();
    // Pauses a converting run (its encodes are suspended, no file starts) or resumes it.
    void togglePause();

    // Measures up to `count` files (all when none) whose video would be re-encoded and that have no
    // measurement for the current settings, spread over the table; `only` limits them to these rows.
    void startSampling(std::optional<int> count, const std::optional<std::set<RowID>>& only);

    // Encodes at most 60 s of the selected file with the current settings into the probe-clip folder.
    void makeProbeClip();
    // "Quorrin Probeclips" in the videos folder.
    static std::filesystem::path probeClipFolder();
    // "<name> – Probeclip <codec> <quality>.<extension>".
    static std::string probeClipName(const std::filesystem::path& source, const ConversionSettings& settings);
    // The stretch of a file of `duration` seconds: at most 60 s, starting about a third in.
    static Segment probeClipSegment(double duration);

    // --- Re-planning and derived values ------------------------------------------------------------

    // Plans and estimates every analysed file again, calibrated by the samples the files hold.
    void recompute();
    Totals totals() const;
    // Files per audio language (subtitle languages with `subtitles`): German, English, others by
    // count, undetermined last. This and the two counts below are kept as probe results come and go.
    std::vector<LanguageCount> languageCounts(bool subtitles) const;
    // Files with several audio tracks, none in a kept language and one of undetermined language.
    int unknownAudioFileCount() const;
    int losslessTrackCount() const;
    // The conversion run's progress by weight, 0 to 1.
    double runProgress() const;
    // Seconds the run still needs at its rate so far; none without a usable rate.
    std::optional<double> runRemaining() const;
    // When the given files are expected to be converted; none unless a run converts some of them.
    std::optional<platform::TimePoint> estimatedCompletion(const std::vector<FileItemPtr>& files) const;

    // --- Table tree and selection (kept up to date, valid until the next change) --------------------

    // The table's rows, top level in display order: flat file rows, or folder rows with file rows.
    const std::vector<TableNode>& tableNodes() const;
    // The files in table order, the order in which runs take them.
    const std::vector<FileItemPtr>& sortedItems() const;
    bool hasSubfolders() const;
    // The kept table itself: its rows, and where each file's or folder's row is.
    const FileTable& table() const;
    // The ids of the files selected directly or through their folder row.
    std::set<FileID> fileIDs(const std::set<RowID>& rowIDs) const;
    // The id is no file's: it belongs to a folder row (or to nothing).
    bool isFolder(const RowID& id) const;
    // The file of the selection, or null when the selection is empty or names a folder first.
    FileItemPtr selectedItem() const;
    void toggleFolder(const FolderID& id);
    // Whether the folder row is open, as a binding the table can read and set.
    Binding<bool> expansion(const FolderID& id);
    // The id of the folder row of a relative folder path.
    FolderID folderID(const std::string& folder) const;

    platform::TimePoint now() const;
    // The switches the application was launched with (the demonstration hooks read theirs).
    const platform::LaunchArguments& launchArguments() const { return services_.arguments; }

private:
    // The operations reach the queue, the services and the running operation through it.
    friend class ModelAccess;

    void notify(Field field);
    // Keeps what follows the records' states; true when the file was and stays at work.
    bool watchStatus(const FileID& id);
    FileItem* editable(const FileID& id);
    void chooseStore();
    void loadSettings();
    void startLoadingTools();
    // The start-up's second half on the main thread, once the tools are found.
    void toolsFound(Tools tools);
    void settingsChanged(const ConversionSettings& old);
    void saveSettings();

    AppServices services_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<ChangeLog> changes_;
    // Brought up to date when read and before each delivery of changes.
    std::unique_ptr<FileTable> table_;
    mutable bool tableStale_ = true; // the records, the folder or the sort order changed since the last build
    // The threads that re-plan large folders, kept from one settings change to the next.
    std::unique_ptr<ParallelFor> parallel_;

    std::optional<Tools> tools_;
    std::optional<std::string> toolError_;
    std::optional<std::filesystem::path> rootURL_;
    std::optional<StorageLocation> storage_;
    std::vector<FileItemPtr> items_;
    std::unordered_map<FileID, std::size_t> itemIndex_; // position in items_ by id
    TrackCounts trackCounts_;                           // over the probe results of items_
    // The records running or uploading by their position in items_: the only ones a run's progress
    // adds beyond its finished files.
    std::map<std::size_t, const FileItem*> inWork_;
    std::set<RowID> selection_;
    FileItemPtr detailItem_;
    TableSortOrder sortOrder_{TableSortComparator{}};
    std::set<FolderID> expandedFolders_;
    ConversionSettings settings_;
    Activity activity_;
    bool isPaused_ = false;
    std::optional<std::string> message_;
    std::optional<RunStats> run_;
    double runTotalWeight_ = 0; // of run_, summed once per change
    std::optional<std::string> statusServerError_;

    std::unique_ptr<StatusServer> statusServer_;
    std::unique_ptr<platform::SettingsStore> ownStore_; // the ".test" store when it is the one in use
    platform::SettingsStore* store_ = nullptr;
    std::unique_ptr<SleepInhibitor::Activity> sleepActivity_;
    std::optional<std::string> sleepReason_;

    std::uint64_t generations_ = 0;

    // What estimatedCompletion() needs of the whole run, kept across progress reports, so that each
    // call costs only the files it is asked about.
    mutable RunOrderCache runOrderCache_;
    // The totals as of a value version: a progress report does not move them, and the summary asks
    // for them on every one.
    mutable std::optional<std::pair<std::uint64_t, Totals>> totalsAt_;
    std::unique_ptr<Operation> startup_;   // the search for the tools; stop() does not reach it
    std::unique_ptr<Operation> operation_; // the one background operation
    // What the current (or last finished) operation keeps between its steps on the main thread; its
    // workers hold weak references only. Replaced with the operation.
    std::variant<std::monostate, std::shared_ptr<ScanOperation>, std::shared_ptr<SamplingOperation>,
                 std::shared_ptr<ConversionRunOperation>, std::shared_ptr<ProbeClipOperation>>
        operationState_;
};
