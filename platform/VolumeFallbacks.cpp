/*
 * Keeps a process-wide list of open records and writes each noted fallback into all of them,
 * grouped by the device the path lies on. A record enters the list when constructed and leaves it
 * when destroyed, so it collects just what happens in between. Noting goes through the list twice:
 * first to see whether some record does not know the volume yet, then, after a possible look at
 * the mount table, to store the fallback. The lines for the log are put together when they are
 * asked for.
 */
#include "platform/VolumeFallbacks.h"

#include <algorithm>
#include <atomic>

namespace fs = std::filesystem;

namespace platform::fallbacks {
namespace {

struct OpenRecords {
    std::mutex mutex;
    std::vector<Record*> records;
    // Kept beside the vector so that note() can tell without the mutex that no record is open;
    // file operations then pay for one atomic load.
    std::atomic<int> count{0};
};

OpenRecords& openRecords() {
    static OpenRecords open;
    return open;
}

const char* wording(Fallback fallback) {
    switch (fallback) {
    case Fallback::noHardLinks:
        return "keine harten Links";
    case Fallback::noRenameNoReplace:
        return "kein Umbenennen ohne Ersetzen";
    case Fallback::noExchange:
        return "kein Austausch";
    case Fallback::noUnnamedTemporary:
        return "keine unbenannten Temporärdateien";
    }
    return "";
}

// The path itself, or the folder it would be in.
std::optional<DeviceId> deviceNear(const fs::path& path) {
    // A path that no longer exists, or does not exist yet, has no device of its own, so its parent
    // folder answers for it: for a missing /media/x/new.mkv that is /media/x.
    if (auto device = deviceOf(path)) {
        return device;
    }
    return path.has_parent_path() ? deviceOf(path.parent_path()) : std::nullopt;
}

} // namespace

Record::Record() {
    OpenRecords& open = openRecords();
    std::scoped_lock lock(open.mutex);
    open.records.push_back(this);
    ++open.count;
}

Record::~Record() {
    OpenRecords& open = openRecords();
    std::scoped_lock lock(open.mutex);
    open.records.erase(std::remove(open.records.begin(), open.records.end(), this), open.records.end());
    --open.count;
}

Record::Volume* Record::find(DeviceId device) {
    auto it =
        std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.device == device; });
    return it != volumes_.end() ? &*it : nullptr;
}

void note(Fallback fallback, const fs::path& path) noexcept {
    OpenRecords& open = openRecords();
    if (open.count.load() == 0) {
        return;
    }
    try {
        const std::optional<DeviceId> device = deviceNear(path);
        if (!device) {
            return; // a volume that cannot be named
        }
        // Turns false as soon as one open record lacks the device, since that record will need the
        // mount point and type.
        bool known = true;
        {
            std::scoped_lock lock(open.mutex);
            for (Record* record : open.records) {
                // The list's mutex is taken before a record's own, here and in the second pass;
                // keep that order, or two threads could block each other.
                std::scoped_lock recordLock(record->mutex_);
                known = known && record->find(*device) != nullptr;
            }
        }
        // The mount table is read without holding the lock, and only for a volume new to a record.
        std::optional<MountEntry> mount;
        if (!known) {
            const auto mounts = VolumeSources::current().mounts();
            std::error_code error;
            const MountEntry* found = findMount(mounts, fs::absolute(path, error), device);
            // Without a matching mount entry the parent folder stands in as mount point and "?" as
            // type, so the log line can still be written.
            mount = found != nullptr ? *found : MountEntry{*device, "/", path.parent_path(), "?", "", ""};
        }
        std::scoped_lock lock(open.mutex);
        for (Record* record : open.records) {
            std::scoped_lock recordLock(record->mutex_);
            Record::Volume* volume = record->find(*device);
            if (volume == nullptr) {
                if (!mount) {
                    continue; // opened meanwhile: it begins after this operation
                }
                record->volumes_.push_back({*device, mount->mountPoint.string(), mount->fsType, {}});
                volume = &record->volumes_.back();
            }
            // A fallback is stored once per volume, however many files run into it.
            if (std::find(volume->fallbacks.begin(), volume->fallbacks.end(), fallback) ==
                volume->fallbacks.end()) {
                volume->fallbacks.push_back(fallback);
            }
        }
    } catch (...) {
        // Only the log line is lost.
    }
}

std::vector<std::string> Record::lines() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> lines;
    for (const Volume& volume : volumes_) {
        std::vector<Fallback> sorted = volume.fallbacks;
        // Fallbacks are stored in the order they happened; sorting a copy by enum value gives the
        // log's fixed order and leaves the record unchanged.
        std::sort(sorted.begin(), sorted.end());
        std::string line = "Laufwerk " + volume.mountPoint + " (" + volume.fsType + "): ";
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            line += (i == 0 ? "" : ", ") + std::string(wording(sorted[i]));
        }
        lines.push_back(line + " \u2013 langsamerer Ersatzweg.");
    }
    return lines;
}

} // namespace platform::fallbacks
