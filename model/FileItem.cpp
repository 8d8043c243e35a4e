/*
 * Holds one file's values and reports a change once it is stored, first to the record's own
 * subscribers, then to the change log if one is attached. Setters that compare stay silent on an
 * equal value; the probe result, the samples and the exchange methods report without comparing.
 * Derived values are read from the stored fields, with zero where a result is missing.
 */
#include "model/FileItem.h"

#include "engine/tools/Prober.h"
#include "model/ChangeLog.h"
#include "platform/Text.h"

// `url` is copied here, not moved, because the second argument reads it too and the order in which
// arguments are evaluated is not fixed.
FileItem::FileItem(std::filesystem::path url, const std::filesystem::path& root)
    : FileItem(url, RelativePath{Prober::relativePath(url, root)}) {}

FileItem::FileItem(std::filesystem::path url, RelativePath relativePath)
    : id_(std::move(url)), relativePath_(std::move(relativePath.value)) {}

// Call it after the new value is stored: both receivers run at once and may read the record.
void FileItem::notify(Field field) {
    if (changed_) {
        changed_->notify(field);
    }
    if (log_ != nullptr) {
        log_->fileChanged(id_, field);
    }
}

void FileItem::setUrl(std::filesystem::path url) {
    if (url != this->url()) {
        // Back where the scan found it, the file needs no second path: url() falls back to the id.
        if (url == id_.path()) {
            movedTo_.reset();
        } else {
            movedTo_ = std::make_unique<const std::filesystem::path>(std::move(url));
        }
        // Cleared before the notification, so a subscriber that asks for the sort key gets the new
        // one.
        nameSortKey_.clear();
        notify(Field::url);
    }
}

void FileItem::setInfo(std::optional<MediaInfo> info) {
    // Keeps the old result alive through the report below, which takes both results as plain
    // pointers. Moving leaves info_ null, which is the final state when no new info is given.
    const std::shared_ptr<const MediaInfo> before = std::move(info_);
    if (info) {
        // Kept for the whole session: the spare room that parsing left behind is given back.
        info->audio.shrink_to_fit();
        info->subtitles.shrink_to_fit();
        info->attachmentIndexes.shrink_to_fit();
        // An equal path is replaced by the id's shared one, so the record need not hold the same
        // text twice.
        if (info->url == id_.path()) {
            info->url = SharedPath(id_.sharedPath());
        }
        info_ = std::make_shared<const MediaInfo>(std::move(*info));
    }
    if (log_ != nullptr) {
        log_->infoReplaced(before.get(), info_.get());
    }
    notify(Field::info);
}

void FileItem::setProbeError(std::optional<std::string> error) {
    if (assignIfDifferent(probeError_, std::move(error))) {
        notify(Field::probeError);
    }
}

void FileItem::setMayBeIncomplete(bool value) {
    if (assignIfDifferent(mayBeIncomplete_, value)) {
        notify(Field::mayBeIncomplete);
    }
}

void FileItem::setIncluded(bool value) {
    if (assignIfDifferent(included_, value)) {
        notify(Field::included);
    }
}

void FileItem::setPlan(std::optional<Plan> plan) {
    if (assignIfDifferent(plan_, std::move(plan))) {
        notify(Field::plan);
    }
}

void FileItem::setEstimate(std::optional<SizeEstimate> estimate) {
    if (assignIfDifferent(estimate_, std::move(estimate))) {
        notify(Field::estimate);
    }
}

void FileItem::exchangePlan(std::optional<Plan>& plan) {
    plan_.swap(plan);
    notify(Field::plan);
}

void FileItem::exchangeEstimate(std::optional<SizeEstimate>& estimate) {
    estimate_.swap(estimate);
    notify(Field::estimate);
}

void FileItem::setSamples(std::map<std::string, SampleResult> samples) {
    samples_ = std::move(samples);
    notify(Field::samples);
}

void FileItem::setSample(const std::string& key, SampleResult sample) {
    samples_.insert_or_assign(key, std::move(sample));
    notify(Field::samples);
}

const SampleResult* FileItem::sample(const std::string& key) const {
    auto it = samples_.find(key);
    return it == samples_.end() ? nullptr : &it->second;
}

void FileItem::setIsSampling(bool value) {
    if (assignIfDifferent(isSampling_, value)) {
        notify(Field::isSampling);
    }
}

void FileItem::setStatus(JobStatus status) {
    if (assignIfDifferent(status_, std::move(status))) {
        notify(Field::status);
    }
}

void FileItem::setFps(double fps) {
    if (assignIfDifferent(fps_, fps)) {
        notify(Field::fps);
    }
}

std::string FileItem::name() const {
    // The last component, without building a path for it (the table asks for every file's name).
    const std::string& text = url().native();
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// For "a/b/c.mkv" the result is "a/b", for "c.mkv" it is empty. It points into the argument's
// text, which must outlive it.
std::string_view FileItem::folderOf(std::string_view relativePath) {
    const auto slash = relativePath.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relativePath.substr(0, slash);
}

std::string FileItem::folder() const {
    return std::string(folderOf(relativePath_));
}

std::int64_t FileItem::sizeValue() const {
    return info_ ? info_->fileSize : 0;
}

double FileItem::durationValue() const {
    return info_ ? info_->duration : 0;
}

double FileItem::estimateValue() const {
    return estimate_ ? estimate_->total() : 0;
}

bool FileItem::isFinished() const {
    return status_.is(JobStatus::Kind::done);
}

bool FileItem::isCounted() const {
    return included_ && info_ != nullptr && !mayBeIncomplete_;
}

bool FileItem::isActionable() const {
    return isCounted() && plan_.has_value() && !plan_->isNoop && !isFinished();
}

// A file that failed or saved nothing counts as 1.0, since no work on it is left, although
// isFinished() is false for it.
double FileItem::runFraction() const {
    switch (status_.kind()) {
    case JobStatus::Kind::running:
        return status_.fraction();
    case JobStatus::Kind::done:
    case JobStatus::Kind::noSavings:
    case JobStatus::Kind::failed:
        return 1.0;
    case JobStatus::Kind::uploading:
        return 0.99;
    case JobStatus::Kind::analyzing:
    case JobStatus::Kind::idle:
    case JobStatus::Kind::queued:
        return 0.0;
    }
    // Reached only with a kind outside the cases above; having no default lets a compiler point
    // out a kind that was added.
    return 0.0;
}

const std::string& FileItem::nameSortKey() const {
    // A name without a key (an empty one) is asked again each time; no file has one.
    if (nameSortKey_.empty()) {
        // Callers get a reference to this very string, and setUrl() empties it: copy the key to
        // keep it across a rename.
        nameSortKey_ = platform::collationKey(name());
    }
    return nameSortKey_;
}
