/*
 * Turns the kernel's mount table into entries, finds the entry that holds a path, and asks sysfs
 * whether a device is removable. Each line is split at blanks first and its fields are unescaped
 * afterwards, so a blank inside a path cannot shift the fields. Where the text and the sysfs
 * folder come from is decided by a VolumeSources value; the process-wide one sits behind a mutex
 * and is handed out as a copy. deviceOf yields the kind of device id by which findMount can narrow
 * its search.
 */
#include "platform/Mounts.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// The kernel writes blanks, tabs, line feeds and backslashes in paths as \040, \011, \012, \134.
std::string unescapeOctal(std::string_view field) {
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, the blank. Skipping three here and one
            // in the loop header passes the whole escape, so its result is never read as the start
            // of another.
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

std::optional<DeviceId> parseDevice(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    auto major = parseInt(text.substr(0, colon));
    auto minor = parseInt(text.substr(colon + 1));
    if (!major || !minor || *major < 0 || *minor < 0) {
        return std::nullopt;
    }
    return DeviceId{static_cast<unsigned>(*major), static_cast<unsigned>(*minor)};
}

std::optional<MountEntry> parseLine(std::string_view line) {
    auto fields = splitBlanks(line);
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    if (fields.size() < 8) {
        return std::nullopt;
    }
    auto device = parseDevice(fields[2]);
    if (!device) {
        return std::nullopt;
    }
    // The number of optional fields varies, so the later fields are found from the "-". In "36 35
    // 8:17 / /mnt rw shared:1 - ext4 /dev/sdb1 rw" it is field 7, which puts the type at 8, the
    // source at 9 and the options at 10.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
        ++separator;
    }
    // The type must follow the separator; a missing source or missing options just leave their
    // strings empty.
    if (separator + 1 >= fields.size()) {
        return std::nullopt;
    }
    MountEntry entry;
    entry.device = *device;
    entry.root = unescapeOctal(fields[3]);
    entry.mountPoint = unescapeOctal(fields[4]);
    entry.fsType = unescapeOctal(fields[separator + 1]);
    if (separator + 2 < fields.size()) {
        entry.source = unescapeOctal(fields[separator + 2]);
    }
    if (separator + 3 < fields.size()) {
        entry.superOptions = unescapeOctal(fields[separator + 3]);
    }
    if (!entry.mountPoint.is_absolute()) {
        return std::nullopt;
    }
    return entry;
}

std::mutex& sourcesMutex() {
    static std::mutex mutex;
    return mutex;
}

// To be touched only with sourcesMutex() held. Empty until setCurrent is called, and current()
// then answers with the defaults.
std::optional<VolumeSources>& sourcesSlot() {
    static std::optional<VolumeSources> slot;
    return slot;
}

// Read through the stream up to its end and not by file size, because files in /proc report a size
// of 0. A file that cannot be opened gives an empty text.
std::string readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed counts too. Empty lines drop out in parseLine, as they
        // have too few fields.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (auto entry = parseLine(text.substr(start, end - start))) {
            mounts.push_back(std::move(*entry));
        }
        start = end + 1;
    }
    return mounts;
}

// Comparing components and not characters keeps "/mnt/nas2" out of "/mnt/nas": the third
// components differ. A path equal to the folder counts as within it.
bool pathIsWithin(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f) {
        if (f->empty()) {
            continue; // the empty last component of "/mnt/nas/"
        }
        if (p == path.end() || *p != *f) {
            return false;
        }
        ++p;
    }
    return true;
}

// The result points into `mounts` and is valid only while that vector lives unchanged; null when
// no entry fits.
const MountEntry* findMount(const std::vector<MountEntry>& mounts, const fs::path& path,
                            std::optional<DeviceId> device) {
    auto longestContaining = [&](bool sameDeviceOnly) -> const MountEntry* {
        const MountEntry* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& m : mounts) {
            if (sameDeviceOnly && !(m.device == *device)) {
                continue;
            }
            if (!pathIsWithin(path, m.mountPoint)) {
                continue;
            }
            // Length in components: "/" counts 1 and "/mnt/nas" 3, so for "/mnt/nas/a.mkv" the
            // deeper mount wins. The >= below lets a later line replace an equally long earlier
            // one.
            std::size_t length = std::distance(m.mountPoint.begin(), m.mountPoint.end());
            if (best == nullptr || length >= bestLength) {
                best = &m;
                bestLength = length;
            }
        }
        return best;
    };
    if (device) {
        if (const MountEntry* found = longestContaining(true)) {
            return found;
        }
        const MountEntry* last = nullptr;
        for (const auto& m : mounts) {
            if (m.device == *device) {
                last = &m;
            }
        }
        if (last != nullptr) {
            return last;
        }
    }
    return longestContaining(false);
}

VolumeSources VolumeSources::current() {
    std::scoped_lock lock(sourcesMutex());
    return sourcesSlot().value_or(VolumeSources{});
}

void VolumeSources::setCurrent(VolumeSources sources) {
    std::scoped_lock lock(sourcesMutex());
    sourcesSlot() = std::move(sources);
}

std::vector<MountEntry> VolumeSources::mounts() const {
    if (mountInfoText) {
        return parseMountInfo(*mountInfoText);
    }
    return parseMountInfo(readSmallFile(mountInfoFile));
}

// The first candidate that resolves in sysfs decides; the name is tried only when the device
// number leads nowhere.
bool VolumeSources::isRemovable(DeviceId device, std::string_view deviceName) const {
    std::error_code ec;
    std::vector<fs::path> candidates;
    // Major 0 marks an anonymous device, which has no entry under dev/block.
    if (device.major != 0) {
        candidates.push_back(sysfsRoot / "dev" / "block" /
                             (std::to_string(device.major) + ":" + std::to_string(device.minor)));
    }
    if (!deviceName.empty()) {
        candidates.push_back(sysfsRoot / "class" / "block" / std::string(deviceName));
    }
    for (const auto& link : candidates) {
        // The entries are symbolic links; resolving them gives the place in the device tree, whose
        // path shows the USB bus.
        fs::path resolved = fs::canonical(link, ec);
        if (ec) {
            continue;
        }
        // Drives on USB often call themselves fixed; their place in the device tree tells.
        if (resolved.string().find("/usb") != std::string::npos) {
            return true;
        }
        // A partition's folder lies inside its disk's folder, and the "removable" file belongs to
        // the disk: for sdb1 it is read from sdb. If it cannot be read, the empty text compares
        // unequal to "1" and the answer is false.
        fs::path disk = fs::exists(resolved / "partition", ec) ? resolved.parent_path() : resolved;
        return trimmed(readSmallFile(disk / "removable")) == "1";
    }
    return false;
}

std::optional<DeviceId> deviceOf(const fs::path& path) {
    struct stat st {};
    // stat follows symbolic links, so a link yields the device of its target.
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return DeviceId{::major(st.st_dev), ::minor(st.st_dev)};
}

} // namespace platform
