#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What a failed encode's own output does not say in German: that the drive of the source or of
// the result failed or went away.
namespace DriveFailure {

// The German sentence for the drive error behind an encode that failed: the source or the folder
// of the result that can no longer be read (a FUSE drive whose daemon died, a pulled disk), else a
// system error that ffmpeg's output `errorTail` names in the system's words ("No space left on
// device", "File too large"). None when neither tells.
std::optional<std::string> behindFailedEncode(const std::filesystem::path& source,
                                              const std::filesystem::path& workFolder,
                                              std::string_view errorTail);

} // namespace DriveFailure
