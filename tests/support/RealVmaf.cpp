/*
 * Looks up the VMAF tools through environment variables, read afresh on each call.
 */
#include "tests/support/RealVmaf.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace testsupport {

std::optional<std::filesystem::path> realVmafFolder(std::string& why) {
    const char* named = std::getenv("QUORRIN_VMAF_TOOLS");
    // Set but empty counts as unset; an empty folder would make the programs' paths relative to
    // the working directory.
    if (named == nullptr || *named == '\0') {
        why = "QUORRIN_VMAF_TOOLS does not name its folder";
        return std::nullopt;
    }
    const std::filesystem::path folder = named;
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        // Stops at the first program that is not executable, so `why` names just that one.
        if (::access((folder / program).c_str(), X_OK) != 0) {
            why = (folder / program).string() + " is missing";
            return std::nullopt;
        }
    }
    return folder;
}

bool realVmafRequired() {
    const char* required = std::getenv("QUORRIN_REQUIRE_VMAF");
    // Only the exact value "1" counts, not "true" or "yes".
    return required != nullptr && std::string_view(required) == "1";
}

} // namespace testsupport
