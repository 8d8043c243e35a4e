#include "engine/publish/SwapJournal.h"

#include "engine/media/Log.h"
#include "engine/publish/ErrorText.h"
#include "engine/publish/LocalReplace.h"
#include "platform/AppPaths.h"
#include "platform/FileLock.h"
#include "platform/FileOps.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using Json = nlohmann::ordered_json;

namespace SwapJournal {
namespace {

std::mutex& processLock() {
    static std::mutex mutex;
    return mutex;
}

fs::path lockFile() {
    return platform::AppPaths::current().dataFolder() / "tauschvorgaenge.lock";
}

// Both locks for one read-modify-write, always in this order.
struct JournalLock {
    std::scoped_lock<std::mutex> inProcess{processLock()};
    platform::FileLock betweenInstances{lockFile()};
};

// File names are bytes; JSON text is UTF-8. A path that is not valid UTF-8 is written readable (with
// replacement characters) and, exactly, as hex in an extra member that decoding prefers.
std::string toHex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0xF]);
    }
    return hex;
}

std::optional<std::string> fromHex(const std::string& hex) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = value(hex[i]);
        int low = value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

Json encode(const Entry& entry) {
    Json object = Json::object();
    auto put = [&](const char* key, const std::string& path) {
        object[key] = path;
        if (!platform::isValidUtf8(path)) {
            object[std::string(key) + "Hex"] = toHex(path);
        }
    };
    put("original", entry.original);
    put("backup", entry.backup);
    put("final", entry.final);
    if (entry.finalSize) {
        object["finalSize"] = *entry.finalSize;
    }
    if (entry.toTrash) {
        object["trash"] = true;
    }
    return object;
}

std::optional<Entry> decode(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto path = [&](const char* key) -> std::optional<std::string> {
        std::string hexKey = std::string(key) + "Hex";
        if (auto hex = object.find(hexKey); hex != object.end()) {
            return hex->is_string() ? fromHex(hex->get<std::string>()) : std::nullopt;
        }
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) {
            return std::nullopt;
        }
        return it->get<std::string>();
    };
    auto original = path("original");
    auto backup = path("backup");
    auto final = path("final");
    if (!original || !backup || !final) {
        return std::nullopt;
    }
    Entry entry{*original, *backup, *final, std::nullopt};
    if (auto size = object.find("finalSize"); size != object.end()) {
        if (!size->is_number_integer() || size->get<std::int64_t>() < 0) {
            return std::nullopt;
        }
        entry.finalSize = size->get<std::int64_t>();
    }
    if (auto trash = object.find("trash"); trash != object.end()) {
        if (!trash->is_boolean()) {
            return std::nullopt;
        }
        entry.toTrash = trash->get<bool>();
    }
    return entry;
}

std::string dump(const std::vector<Entry>& entries) {
    Json array = Json::array();
    for (const auto& entry : entries) {
        array.push_back(encode(entry));
    }
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

constexpr std::string_view asidePrefix = "tauschvorgaenge.unlesbar.";

fs::path asideName() {
    return platform::AppPaths::current().dataFolder() /
           (std::string(asidePrefix) + platform::newUuid() + ".json");
}

struct Loaded {
    std::vector<Entry> entries;
    std::vector<std::string> notes; // what had to be set aside, for the log
};

// Reads the journal. A journal that cannot be opened or read (a disk or share that failed for a
// moment) throws and is left exactly as it is: it may be the only record of a parked original, and
// the next start or scan reads it again. With `repair`, content that was read whole but does not
// decode is moved aside (and one with undecodable entries copied aside) before the caller saves over
// it; a failure to do so throws, because saving would then destroy that record.
Loaded load(bool repair) {
    Loaded loaded;
    fs::path path = file();
    std::string bytes;
    std::error_code error;
    fileops::ReadResult result = fileops::readOwnFile(path, bytes, error);
    if (result == fileops::ReadResult::missing) {
        return loaded;
    }
    // A folder in the journal's place is no passing fault: it is set aside like content that never decodes.
    if (result == fileops::ReadResult::unreadable && error != std::errc::is_a_directory) {
        throw fs::filesystem_error("read", path, error);
    }
    Json array;
    if (result == fileops::ReadResult::read) {
        array = Json::parse(bytes, nullptr, false);
    }
    if (result == fileops::ReadResult::unreadable || !array.is_array()) {
        if (repair) {
            fs::path aside = asideName();
            fileops::moveNoReplace(path, aside);
            fileops::syncDirectory(path.parent_path());
            std::string reason = result == fileops::ReadResult::unreadable
                                     ? " (" + platform::errorDescription(error) + ")"
                                     : std::string();
            loaded.notes.push_back("Tauschprotokoll war nicht lesbar" + reason +
                                   " und wurde beiseitegelegt: " + aside.string());
        }
        return loaded;
    }
    std::size_t bad = 0;
    for (const auto& element : array) {
        if (auto entry = decode(element)) {
            loaded.entries.push_back(std::move(*entry));
        } else {
            ++bad;
        }
    }
    if (bad > 0 && repair) {
        fs::path aside = asideName();
        fileops::writeFileAtomically(aside, bytes);
        loaded.notes.push_back("Tauschprotokoll enthielt unlesbare Einträge, eine Kopie liegt unter: " +
                               aside.string());
    }
    return loaded;
}

// Crash-safe: the journal holds either the old or the new list. An empty list is no file.
void save(const std::vector<Entry>& entries) {
    fs::path path = file();
    if (entries.empty()) {
        try {
            fileops::remove(path);
        } catch (const fs::filesystem_error& e) {
            if (e.code() != std::errc::no_such_file_or_directory) {
                throw;
            }
            return;
        }
        fileops::syncDirectory(path.parent_path());
        return;
    }
    fileops::createFolders(path.parent_path());
    fileops::writeFileAtomically(path, dump(entries));
}

void logAll(const std::vector<std::string>& messages) {
    for (const auto& message : messages) {
        Log::write(message);
    }
}

enum class Presence { present, absent, unknown };

// A failing stat other than "not there" (a share that stopped answering) decides nothing.
Presence presence(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return Presence::absent;
    }
    if (ec) {
        return ec == std::errc::not_a_directory ? Presence::absent : Presence::unknown;
    }
    return Presence::present;
}

// The file in place is the one the swap moved in.
bool replacementVerified(const Entry& entry) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(entry.final, ec);
    if (ec || status.type() != fs::file_type::regular) {
        return false;
    }
    std::uintmax_t size = fs::file_size(entry.final, ec);
    if (ec) {
        return false;
    }
    if (entry.finalSize) {
        return size == static_cast<std::uintmax_t>(*entry.finalSize);
    }
    return size > 0;
}

// Moves the parked original back; returns whether the entry stays in the journal.
bool restoreOriginal(const Entry& entry, std::vector<std::string>& messages) {
    try {
        fileops::moveNoReplace(entry.backup, entry.original);
        messages.push_back("Original wiederhergestellt: " + entry.original);
        return false;
    } catch (const std::exception& e) {
        messages.push_back("Original konnte nicht wiederhergestellt werden (" + ErrorText::errorDescription(e) +
                           "), es liegt weiter unter: " + entry.backup);
        return true;
    }
}

bool sameBytes(const std::string& a, const std::string& b) {
    int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    char bufferA[1 << 16];
    char bufferB[1 << 16];
    while (same) {
        ssize_t n = ::read(fa, bufferA, sizeof bufferA);
        ssize_t m = n > 0 ? ::read(fb, bufferB, static_cast<std::size_t>(n)) : ::read(fb, bufferB, 1);
        if (n < 0 || m < 0 || n != m) {
            same = false;
        } else if (n == 0) {
            break;
        } else {
            same = std::equal(bufferA, bufferA + n, bufferB);
        }
    }
    for (int fd : {fa, fb}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return same;
}

// Both names lead to one file: a move by hard link that stopped between link and unlink. sshfs
// numbers its inodes by path and reports one link, so there two names of one file are known by
// their size, their modification time and, last, their bytes: either way removing one of the two
// names loses nothing.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0 || !S_ISREG(first.st_mode) ||
        !S_ISREG(second.st_mode)) {
        return false;
    }
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) {
        return true;
    }
    return first.st_size == second.st_size && first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
           first.st_mtim.tv_nsec == second.st_mtim.tv_nsec && sameBytes(a, b);
}

// What settled or undid a swap (a move back, a removal) is on the disk before the journal stops
// recording it: after a power cut the journal never lacks an entry whose original lies hidden.
void syncSwapFolders(const Entry& entry) {
    fileops::syncFoldersHolding({entry.original, entry.backup, entry.final});
}

// Settles one entry; returns whether it stays in the journal.
bool recoverEntry(const Entry& entry, std::vector<std::string>& messages) {
    if (entry.toTrash) {
        return LocalReplace::recover(entry, messages);
    }
    // The share is not mounted (its folder is missing, or the empty mount point holds none of the
    // three files) or does not answer: a later recovery tries again.
    if (presence(fs::path(entry.backup).parent_path()) != Presence::present) {
        return true;
    }
    Presence backup = presence(entry.backup);
    if (backup == Presence::unknown) {
        return true;
    }
    if (backup == Presence::absent) {
        // Never parked, or already renamed or deleted: the original or the new file is in place.
        return presence(entry.original) != Presence::present && presence(entry.final) != Presence::present;
    }
    if (sameFile(entry.backup, entry.original)) {
        // The original already stands under its own name as well: only the hidden name goes.
        try {
            fileops::remove(entry.backup);
        } catch (const std::exception&) {
            return true;
        }
        messages.push_back("Original wiederhergestellt: " + entry.original);
        return false;
    }
    Presence final = presence(entry.final);
    if (final == Presence::unknown) {
        return true;
    }
    if (final == Presence::absent) {
        return restoreOriginal(entry, messages);
    }
    if (!replacementVerified(entry)) {
        // Another file holds the new name (the swap stopped before moving in): the original goes back
        // under its own name when that is free.
        if (entry.final != entry.original && presence(entry.original) == Presence::absent) {
            return restoreOriginal(entry, messages);
        }
        messages.push_back("Tausch nicht abgeschlossen: " + entry.final +
                           " ist nicht die erwartete neue Datei, das Original bleibt unter " + entry.backup +
                           " erhalten");
        return true;
    }
    bool keep = false;
    try {
        fileops::remove(entry.backup);
    } catch (const std::exception&) {
        keep = true;
    }
    messages.push_back("Tausch abgeschlossen: " + entry.final);
    return keep;
}

// Settles one entry as recoverEntry does; one that is settled has its folders synced.
bool settleEntry(const Entry& entry, std::vector<std::string>& messages) {
    if (recoverEntry(entry, messages)) {
        return true;
    }
    syncSwapFolders(entry);
    return false;
}

// The journals set aside in the journal's folder.
std::vector<fs::path> setAsideJournals() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(platform::AppPaths::current().dataFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.starts_with(asidePrefix) && name.ends_with(".json")) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Under the journal lock no save is under way, in this instance or another: every temporary file
// of a save is a crash's leftover.
void removeStaleTemporaries(std::vector<std::string>& messages) {
    const auto ofJournal = [](std::string_view name) { return name.starts_with("tauschvorgaenge."); };
    for (const fs::path& temporary :
         fileops::unfinishedAtomicWrites(platform::AppPaths::current().dataFolder(), ofJournal)) {
        try {
            fileops::remove(temporary);
            messages.push_back("Rest entfernt: " + temporary.string());
        } catch (const std::exception&) {
            // Tried again at the next recovery.
        }
    }
}

// A journal set aside as undecodable may still hold entries that decode: they are settled like the
// journal's own. The file goes once nothing in it is left to settle; elements that never decode keep
// it, as the only trace of what they recorded.
void recoverSetAside(std::vector<std::string>& messages) {
    for (const fs::path& aside : setAsideJournals()) {
        std::string bytes;
        std::error_code error;
        if (fileops::readOwnFile(aside, bytes, error) != fileops::ReadResult::read) {
            continue; // unreadable now (or a folder that was set aside): looked at again next time
        }
        Json array = Json::parse(bytes, nullptr, false);
        if (!array.is_array()) {
            continue;
        }
        Json left = Json::array();
        bool settledAny = false;
        for (const auto& element : array) {
            std::optional<Entry> entry = decode(element);
            if (entry && !settleEntry(*entry, messages)) {
                settledAny = true;
            } else {
                left.push_back(element);
            }
        }
        try {
            if (left.empty()) {
                fileops::remove(aside);
                fileops::syncDirectory(aside.parent_path());
                messages.push_back("Rest entfernt: " + aside.string());
            } else if (settledAny) {
                fileops::writeFileAtomically(aside, left.dump(-1, ' ', false, Json::error_handler_t::replace));
            }
        } catch (const std::exception&) {
            // The file stays as it was; its settled entries find nothing left to do next time.
        }
    }
}

} // namespace

fs::path file() {
    return platform::AppPaths::current().dataFolder() / "tauschvorgaenge.json";
}

void add(const Entry& entry) {
    Loaded loaded;
    {
        JournalLock lock;
        loaded = load(true);
        loaded.entries.push_back(entry);
        save(loaded.entries);
    }
    logAll(loaded.notes);
}

bool remove(const Entry& entry) {
    syncSwapFolders(entry);
    std::vector<std::string> notes;
    bool saved = true;
    try {
        JournalLock lock;
        Loaded loaded = load(true);
        notes = std::move(loaded.notes);
        std::erase(loaded.entries, entry);
        save(loaded.entries);
    } catch (const std::exception& e) {
        saved = false;
        notes.push_back("Tauschprotokoll konnte nicht gespeichert werden (" + platform::errorDescription(e) +
                        "), der Eintrag bleibt: " + entry.original);
    }
    logAll(notes);
    return saved;
}

std::vector<std::string> recover() {
    std::vector<std::string> messages;
    try {
        JournalLock lock;
        removeStaleTemporaries(messages);
        try {
            Loaded loaded = load(true);
            messages.insert(messages.end(), loaded.notes.begin(), loaded.notes.end());
            std::vector<Entry> kept;
            for (const auto& entry : loaded.entries) {
                if (settleEntry(entry, messages)) {
                    kept.push_back(entry);
                }
            }
            try {
                save(kept);
            } catch (const std::exception& e) {
                messages.push_back("Tauschprotokoll konnte nicht gespeichert werden: " +
                                   platform::errorDescription(e));
            }
        } catch (const std::exception& e) {
            messages.push_back("Tauschprotokoll konnte nicht gelesen werden (" + platform::errorDescription(e) +
                               "), es bleibt unverändert für den nächsten Versuch: " + file().string());
        }
        recoverSetAside(messages);
        logAll(messages);
    } catch (const std::exception& e) {
        messages.push_back("Tauschprotokoll konnte nicht gelesen werden: " + platform::errorDescription(e));
        logAll({messages.back()});
    }
    return messages;
}

std::vector<Entry> entries() {
    try {
        JournalLock lock;
        return load(false).entries;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace SwapJournal
