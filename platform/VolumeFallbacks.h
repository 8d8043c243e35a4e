#pragma once

#include "platform/Mounts.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Which slower ways the volumes made the file operations take (external drives with FAT-family or
// FUSE file systems), so that the log can say why a replace took them.
namespace platform::fallbacks {

// In the order the log names them.
enum class Fallback { noHardLinks, noRenameNoReplace, noExchange, noUnnamedTemporary };

// Notes that the volume holding `path` made an operation fall back. Thread-safe; does nothing while
// no Record is open, and looks a volume up once per record.
void note(Fallback fallback, const std::filesystem::path& path) noexcept;

// What was noted while it is open (one conversion run), by volume.
class Record {
public:
    Record();
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // One line per volume, in the order first noted: "Laufwerk /media/x (exfat): keine harten Links,
    // kein Umbenennen ohne Ersetzen – langsamerer Ersatzweg."
    std::vector<std::string> lines() const;

private:
    friend void note(Fallback, const std::filesystem::path&) noexcept;

    struct Volume {
        DeviceId device;
        std::string mountPoint;
        std::string fsType;
        std::vector<Fallback> fallbacks;
    };
    Volume* find(DeviceId device);

    mutable std::mutex mutex_;
    std::vector<Volume> volumes_;
};

} // namespace platform::fallbacks
