#include "engine/publish/CreatedFolders.h"

#include "engine/media/Log.h"
#include "platform/AppPaths.h"
#include "platform/FileIdentity.h"
#include "platform/FileLock.h"
#include "platform/FileOps.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using Json = nlohmann::ordered_json;

namespace CreatedFolders {
namespace {

constexpr const char* kFileName = "angelegte-ordner.json";

struct Record {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Made on a volume that numbers folders anew (sshfs): there only the path and the mount tell,
    // and a remount, which changes the device, keeps the folder.
    bool inodeKept = true;
    // Absent where the volume tells none, and in records written before birth times were kept.
    std::optional<std::int64_t> bornNs;
};

fs::path dataFolder() {
    return platform::AppPaths::current().dataFolder();
}

fs::path recordsFile() {
    return dataFolder() / kFileName;
}

std::mutex& recordsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Both locks for one read-modify-write, always in this order: two instances (another user session,
// or one started while the first quits) must not save over each other's records.
struct RecordsLock {
    std::scoped_lock<std::mutex> inProcess{recordsMutex()};
    platform::FileLock betweenInstances{dataFolder() / "angelegte-ordner.lock"};
};

std::string key(const fs::path& folder) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    return (ec ? folder : absolute).lexically_normal().string();
}

// One log line for as long as the record stays unreadable, not one per folder asked about.
std::atomic<bool>& toldUnreadable() {
    static std::atomic<bool> told{false};
    return told;
}

std::optional<Record> decode(const Json& item) {
    if (!item.is_object() || !item.value("path", Json()).is_string() ||
        !item.value("device", Json()).is_number_unsigned() ||
        !item.value("inode", Json()).is_number_unsigned()) {
        return std::nullopt;
    }
    const Json kept = item.value("inodeKept", Json(true));
    Record record{item["path"].get<std::string>(), item["device"].get<std::uint64_t>(),
                  item["inode"].get<std::uint64_t>(), !kept.is_boolean() || kept.get<bool>(), std::nullopt};
    if (auto born = item.find("bornNs"); born != item.end()) {
        if (!born->is_number_integer()) {
            return std::nullopt; // what cannot be compared is not ours
        }
        record.bornNs = born->get<std::int64_t>();
    }
    return record;
}

struct Loaded {
    std::vector<Record> records;
    // False when the file is there but could not be read: nothing counts as ours, and nothing may
    // be saved over it (a failing disk or share may read it whole next time).
    bool readable = true;
};

// With `repair`, a record that was read whole but does not decode, or a folder in its place, is set
// aside (never overwritten) and the records start afresh.
Loaded load(bool repair) {
    Loaded loaded;
    const fs::path path = recordsFile();
    std::string bytes;
    std::error_code error;
    const fileops::ReadResult result = fileops::readOwnFile(path, bytes, error);
    if (result == fileops::ReadResult::missing) {
        toldUnreadable() = false;
        return loaded;
    }
    const Json array = result == fileops::ReadResult::read ? Json::parse(bytes, nullptr, false) : Json();
    if (array.is_array()) {
        toldUnreadable() = false;
        for (const Json& item : array) {
            if (auto record = decode(item)) {
                loaded.records.push_back(std::move(*record));
            }
        }
        return loaded;
    }
    std::string reason = result == fileops::ReadResult::unreadable ? platform::errorDescription(error) : "";
    if (repair && (result == fileops::ReadResult::read || error == std::errc::is_a_directory)) {
        try {
            const fs::path aside =
                dataFolder() / ("angelegte-ordner.unlesbar." + platform::newUuid() + ".json");
            fileops::moveNoReplace(path, aside);
            fileops::syncDirectory(path.parent_path());
            Log::write("Liste der angelegten Ordner war nicht lesbar" +
                       (reason.empty() ? "" : " (" + reason + ")") +
                       " und wurde beiseitegelegt: " + aside.string());
            toldUnreadable() = false;
            return loaded;
        } catch (const std::exception& e) {
            reason = platform::errorDescription(e);
        }
    }
    loaded.readable = false;
    if (!toldUnreadable().exchange(true)) {
        Log::write("Liste der angelegten Ordner ist nicht lesbar" +
                   (reason.empty() ? "" : " (" + reason + ")") +
                   ", bis auf Weiteres gilt kein Ordner als von Quorrin angelegt: " + path.string());
    }
    return loaded;
}

// Never throws: an unsaved change only ever keeps a folder.
void save(const std::vector<Record>& records) {
    try {
        if (records.empty()) {
            fileops::remove(recordsFile());
            fileops::syncDirectory(dataFolder());
            return;
        }
        Json array = Json::array();
        for (const Record& record : records) {
            Json item = {{"path", record.path}, {"device", record.device}, {"inode", record.inode}};
            if (!record.inodeKept) {
                item["inodeKept"] = false;
            }
            if (record.bornNs) {
                item["bornNs"] = *record.bornNs;
            }
            array.push_back(std::move(item));
        }
        fileops::createFolders(dataFolder());
        fileops::writeFileAtomically(recordsFile(),
                                     array.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const std::exception&) {
    }
}

bool matches(const Record& record, const platform::FileIdentity& id) {
    if (record.device != static_cast<std::uint64_t>(id.device)) {
        return false;
    }
    if (!record.inodeKept && !id.inodeKept) {
        return true;
    }
    // A record without a birth time, where the volume now tells one, may be of an earlier folder
    // whose inode number came back: counted as another's, which keeps the folder.
    return record.inode == static_cast<std::uint64_t>(id.inode) &&
           record.bornNs == (id.inodeKept ? id.bornNs : std::nullopt);
}

Record recordOf(const fs::path& folder, const platform::FileIdentity& id) {
    return {key(folder), static_cast<std::uint64_t>(id.device), static_cast<std::uint64_t>(id.inode),
            id.inodeKept, id.inodeKept ? id.bornNs : std::nullopt};
}

// Gone, or another folder under its name. A folder that cannot be looked at now (a share that does
// not answer) keeps its record.
bool stale(const Record& record) {
    if (auto id = platform::identify(record.path)) {
        return !matches(record, *id);
    }
    std::error_code ec;
    return fs::symlink_status(record.path, ec).type() == fs::file_type::not_found;
}

} // namespace

void create(const fs::path& folder) {
    std::vector<fs::path> created = fileops::createFolders(folder);
    if (created.empty()) {
        return;
    }
    try {
        RecordsLock lock;
        Loaded loaded = load(true);
        if (!loaded.readable) {
            return;
        }
        std::erase_if(loaded.records, stale);
        for (const fs::path& made : created) {
            if (auto id = platform::identify(made)) {
                Record record = recordOf(made, *id);
                std::erase_if(loaded.records, [&](const Record& r) { return r.path == record.path; });
                loaded.records.push_back(std::move(record));
            }
        }
        save(loaded.records);
    } catch (const std::exception&) {
        // The lock could not be had (a data folder that cannot be written): the folders stay unrecorded.
    }
}

bool isOurs(const fs::path& folder) {
    auto id = platform::identify(folder);
    if (!id) {
        return false;
    }
    const std::string path = key(folder);
    const std::vector<Record> records = load(false).records; // saves are atomic: no lock needed to read
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& r) { return r.path == path && matches(r, *id); });
}

void forget(const fs::path& folder) {
    const std::string path = key(folder);
    try {
        RecordsLock lock;
        Loaded loaded = load(true);
        if (loaded.readable &&
            std::erase_if(loaded.records, [&](const Record& r) { return r.path == path; }) > 0) {
            // A removal reaches the disk before the record forgets the folder, or a power cut could
            // leave the folder for good with nothing saying it is ours.
            fileops::syncFoldersHolding({path});
            save(loaded.records);
        }
    } catch (const std::exception&) {
    }
}

void forgetGoneBelow(const fs::path& top) {
    const std::string path = key(top);
    const std::string below = path + "/";
    try {
        RecordsLock lock;
        Loaded loaded = load(true);
        if (loaded.readable && std::erase_if(loaded.records, [&](const Record& r) {
                                   return (r.path == path || r.path.starts_with(below)) && stale(r);
                               }) > 0) {
            save(loaded.records);
        }
    } catch (const std::exception&) {
    }
}

void removeUnfinishedSaves() {
    try {
        RecordsLock lock;
        for (const fs::path& temporary : fileops::unfinishedAtomicWrites(
                 dataFolder(), [](std::string_view name) { return name == kFileName; })) {
            try {
                fileops::remove(temporary);
                Log::write("Rest entfernt: " + temporary.string());
            } catch (const std::exception&) {
                // Tried again at the next start.
            }
        }
    } catch (const std::exception&) {
    }
}

std::vector<fs::path> recorded() {
    std::vector<fs::path> folders;
    for (const Record& record : load(false).records) {
        folders.emplace_back(record.path);
    }
    return folders;
}

} // namespace CreatedFolders
