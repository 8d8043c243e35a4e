#include "engine/publish/SwapJournal.h"

#include "engine/media/Log.h"
#include "engine/publish/LocalReplace.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/file.h>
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

// flock on a file of its own: the journal itself is replaced by every save, and a lock on the
// replaced inode would not exclude a process that opens the new one.
class FileLock {
public:
    FileLock() {
        fs::path path = lockFile();
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throw fs::filesystem_error("open", path, std::error_code(errno, std::generic_category()));
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                int error = errno;
                ::close(fd_);
                throw fs::filesystem_error("flock", path, std::error_code(error, std::generic_category()));
            }
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Both locks for one read-modify-write, always in this order.
struct JournalLock {
    std::scoped_lock<std::mutex> inProcess{processLock()};
    FileLock betweenInstances;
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

fs::path asideName() {
    return platform::AppPaths::current().dataFolder() /
           ("tauschvorgaenge.unlesbar." + platform::newUuid() + ".json");
}

enum class ReadResult { missing, read, unreadable };

ReadResult readBytes(const fs::path& path, std::string& bytes, std::error_code& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return errno == ENOENT ? ReadResult::missing : ReadResult::unreadable;
    }
    std::string content;
    char buffer[1 << 14];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::error_code(errno, std::generic_category());
            ::close(fd);
            return ReadResult::unreadable;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes = std::move(content);
    return ReadResult::read;
}

struct Loaded {
    std::vector<Entry> entries;
    std::vector<std::string> notes; // what had to be set aside, for the log
};

// Reads the journal. With `repair`, a journal that cannot be read or decoded is moved aside (and one
// with undecodable entries copied aside) before the caller saves over it; a failure to do so throws,
// because saving would then destroy the only record of a parked original.
Loaded load(bool repair) {
    Loaded loaded;
    fs::path path = file();
    std::string bytes;
    std::error_code error;
    ReadResult result = readBytes(path, bytes, error);
    if (result == ReadResult::missing) {
        return loaded;
    }
    Json array;
    if (result == ReadResult::read) {
        array = Json::parse(bytes, nullptr, false);
    }
    if (result == ReadResult::unreadable || !array.is_array()) {
        if (repair) {
            fs::path aside = asideName();
            fileops::moveNoReplace(path, aside);
            fileops::syncDirectory(path.parent_path());
            std::string reason = result == ReadResult::unreadable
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
    fs::create_directories(path.parent_path());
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
        messages.push_back("Original konnte nicht wiederhergestellt werden (" + platform::errorDescription(e) +
                           "), es liegt weiter unter: " + entry.backup);
        return true;
    }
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
        Loaded loaded = load(true);
        messages = std::move(loaded.notes);
        std::vector<Entry> kept;
        for (const auto& entry : loaded.entries) {
            if (recoverEntry(entry, messages)) {
                kept.push_back(entry);
            }
        }
        try {
            save(kept);
        } catch (const std::exception& e) {
            messages.push_back("Tauschprotokoll konnte nicht gespeichert werden: " +
                               platform::errorDescription(e));
        }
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
