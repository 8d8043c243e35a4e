#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/sample/SampleResult.h"
#include "engine/plan/SizeEstimate.h"
#include "model/ChangeSet.h"
#include "model/ChangeSignal.h"
#include "model/JobStatus.h"
#include "model/RowID.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ChangeLog;

// The record of one video file of the opened folder. One object per found file, shared by reference
// (table rows, the detail sheet, the runs); main thread only. Observed fields notify their subscribers
// and, while the record belongs to a model, enter the model's change set: an assignment of an equal
// value to a field whose type has equality (the plan and the estimate among them) changes nothing and
// reports nothing; the probe result and the samples report every assignment, as does every change in
// place.
class FileItem {
public:
    using Field = FilePart;

    // The file at `url`, found below the folder `root`. Resolves symbolic links on the file system:
    // off the main thread, where the folder may be a slow share, the scan uses the form below.
    FileItem(std::filesystem::path url, const std::filesystem::path& root);
    // The file's path below the opened folder (Prober::relativePath), worked out beforehand.
    struct RelativePath {
        std::string value;
    };
    FileItem(std::filesystem::path url, RelativePath relativePath);
    FileItem(const FileItem&) = delete;
    FileItem& operator=(const FileItem&) = delete;

    // Told synchronously of every change of this record (tests and traces; views use the model's
    // change sets). Subscribing changes nothing of the record.
    [[nodiscard]] Subscription subscribe(ChangeSignal<Field>::Callback callback) const {
        if (!changed_) {
            changed_ = std::make_unique<ChangeSignal<Field>>();
        }
        return changed_->subscribe(std::move(callback));
    }

    // Where the scan found the file: the record's identity, never changes.
    const FileID& id() const { return id_; }
    // Where the file is now; follows a replacement that gives it a new name.
    const std::filesystem::path& url() const { return movedTo_ ? *movedTo_ : id_.path(); }
    void setUrl(std::filesystem::path url);
    // The path below the opened folder at creation; does not follow `url`.
    const std::string& relativePath() const { return relativePath_; }

    // Shared, never changed in place: plans share its streams, and a new probe result replaces it whole.
    const std::shared_ptr<const MediaInfo>& info() const { return info_; }
    void setInfo(std::optional<MediaInfo> info);

    const std::optional<std::string>& probeError() const { return probeError_; }
    void setProbeError(std::optional<std::string> error);

    // Modified shortly before its probe: it may still be being copied.
    bool mayBeIncomplete() const { return mayBeIncomplete_; }
    void setMayBeIncomplete(bool value);

    bool included() const { return included_; }
    void setIncluded(bool value);

    const std::optional<Plan>& plan() const { return plan_; }
    void setPlan(std::optional<Plan> plan);

    const std::optional<SizeEstimate>& estimate() const { return estimate_; }
    void setEstimate(std::optional<SizeEstimate> estimate);

    // Sample measurements and quality searches by the settings' video key.
    const std::map<std::string, SampleResult>& samples() const { return samples_; }
    void setSamples(std::map<std::string, SampleResult> samples);
    // Stores one entry in place, replacing one under the same key.
    void setSample(const std::string& key, SampleResult sample);
    // The entry under `key`, or null.
    const SampleResult* sample(const std::string& key) const;

    bool isSampling() const { return isSampling_; }
    void setIsSampling(bool value);

    const JobStatus& status() const { return status_; }
    void setStatus(JobStatus status);

    // The encoder's frames per second from its latest progress report.
    double fps() const { return fps_; }
    void setFps(double fps);

    // Derived values, computed on every read.
    std::string name() const;   // of the current url
    std::string folder() const; // relativePath without its last component; "" directly in the opened folder
    // The folder part of a relative path, as folder() takes it.
    static std::string_view folderOf(std::string_view relativePath);
    std::int64_t sizeValue() const;
    double durationValue() const;
    double estimateValue() const;
    bool isFinished() const;   // done; no savings and failed are not finished
    bool isCounted() const;    // included, analysed and complete
    bool isActionable() const; // counted, planned, the plan does something, not finished
    // The file's share of its own conversion work, 0 to 1 (0.99 while uploading: not there yet).
    double runFraction() const;

    // The collation key of name() in the file manager's order, remembered until the url changes:
    // sorting a large table by name must not ask the collator once per comparison.
    const std::string& nameSortKey() const;

private:
    friend class AppModel;
    void notify(Field field);
    // Store a value that the caller found different from the stored one, without comparing again, and
    // hand back the one stored before: the re-plan compares on its threads and releases old plans there.
    void exchangePlan(std::optional<Plan>& plan);
    void exchangeEstimate(std::optional<SizeEstimate>& estimate);
    // The model that holds the record gathers its changes here; null while it belongs to none.
    void attach(ChangeLog* log) { log_ = log; }

    // Ten thousand records stay in memory for the whole session: what most of them never use is
    // allocated only when used, and the flags sit together.
    const FileID id_;
    std::unique_ptr<const std::filesystem::path> movedTo_; // the url while it differs from the id
    const std::string relativePath_;
    std::shared_ptr<const MediaInfo> info_;
    std::optional<std::string> probeError_;
    std::optional<Plan> plan_;
    std::optional<SizeEstimate> estimate_;
    std::map<std::string, SampleResult> samples_;
    JobStatus status_;
    double fps_ = 0;
    mutable std::unique_ptr<ChangeSignal<Field>> changed_; // made by the first subscription
    ChangeLog* log_ = nullptr;
    mutable std::string nameSortKey_; // empty until asked for
    bool mayBeIncomplete_ = false;
    bool included_ = true;
    bool isSampling_ = false;
};

// What readers get: the record, not to be written. The model changes records through its operations
// and its named setters.
using FileItemPtr = std::shared_ptr<const FileItem>;
// What a scan makes and hands to the model.
using MutableFileItemPtr = std::shared_ptr<FileItem>;
