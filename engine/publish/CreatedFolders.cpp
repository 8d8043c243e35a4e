#include "engine/publish/CreatedFolders.h"

#include "platform/AppPaths.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using Json = nlohmann::ordered_json;

namespace CreatedFolders {
namespace {

struct Record {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Made on a volume that numbers folders anew (sshfs): there only the path and the mount tell,
    // and a remount, which changes the device, keeps the folder.
    bool inodeKept = true;
};

std::mutex& recordsMutex() {
    static std::mutex mutex;
    return mutex;
}

fs::path recordsFile() {
    return platform::AppPaths::current().dataFolder() / "angelegte-ordner.json";
}

std::string key(const fs::path& folder) {
    return fs::absolute(folder).lexically_normal().string();
}

std::vector<Record> load() {
    std::ifstream in(recordsFile(), std::ios::binary);
    if (!in) {
        return {};
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json array = Json::parse(bytes, nullptr, false);
    std::vector<Record> records;
    if (!array.is_array()) {
        return records; // unreadable: nothing counts as ours, so nothing is removed
    }
    for (const Json& item : array) {
        if (item.is_object() && item.value("path", Json()).is_string() &&
            item.value("device", Json()).is_number_unsigned() &&
            item.value("inode", Json()).is_number_unsigned()) {
            const Json kept = item.value("inodeKept", Json(true));
            records.push_back({item["path"].get<std::string>(), item["device"].get<std::uint64_t>(),
                               item["inode"].get<std::uint64_t>(), !kept.is_boolean() || kept.get<bool>()});
        }
    }
    return records;
}

void save(const std::vector<Record>& records) {
    if (records.empty()) {
        std::error_code ignored;
        fs::remove(recordsFile(), ignored);
        return;
    }
    Json array = Json::array();
    for (const Record& record : records) {
        Json item = {{"path", record.path}, {"device", record.device}, {"inode", record.inode}};
        if (!record.inodeKept) {
            item["inodeKept"] = false;
        }
        array.push_back(std::move(item));
    }
    fileops::createFolders(recordsFile().parent_path());
    fileops::writeFileAtomically(recordsFile(), array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool matches(const Record& record, const platform::FileIdentity& id) {
    return record.device == static_cast<std::uint64_t>(id.device) &&
           (record.inode == static_cast<std::uint64_t>(id.inode) || (!record.inodeKept && !id.inodeKept));
}

} // namespace

void create(const fs::path& folder) {
    std::vector<fs::path> created = fileops::createFolders(folder);
    if (created.empty()) {
        return;
    }
    std::scoped_lock lock(recordsMutex());
    std::vector<Record> records = load();
    std::erase_if(records, [](const Record& r) { // gone meanwhile, or another folder under its name
        auto id = platform::identify(r.path);
        return !id || !matches(r, *id);
    });
    for (const fs::path& made : created) {
        if (auto id = platform::identify(made)) {
            std::string path = key(made);
            std::erase_if(records, [&](const Record& r) { return r.path == path; });
            records.push_back({path, static_cast<std::uint64_t>(id->device),
                               static_cast<std::uint64_t>(id->inode), id->inodeKept});
        }
    }
    try {
        save(records);
    } catch (const std::exception&) {
        // Unrecorded folders are merely kept by the clean-ups.
    }
}

bool isOurs(const fs::path& folder) {
    auto id = platform::identify(folder);
    if (!id) {
        return false;
    }
    std::scoped_lock lock(recordsMutex());
    const std::string path = key(folder);
    const std::vector<Record> records = load();
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& r) { return r.path == path && matches(r, *id); });
}

void forget(const fs::path& folder) {
    std::scoped_lock lock(recordsMutex());
    const std::string path = key(folder);
    std::vector<Record> records = load();
    if (std::erase_if(records, [&](const Record& r) { return r.path == path; }) == 0) {
        return;
    }
    // A removal reaches the disk before the record forgets the folder, or a power cut could leave
    // the folder for good with nothing saying it is ours.
    fileops::syncFoldersHolding({path});
    try {
        save(records);
    } catch (const std::exception&) {
    }
}

} // namespace CreatedFolders
