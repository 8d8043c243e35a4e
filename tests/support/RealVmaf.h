#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

// The ffmpeg with libvmaf that scripts/build-vmaf-ffmpeg.sh builds (Debian's has none). `make test`
// builds it once per machine and names its folder in QUORRIN_VMAF_TOOLS.
namespace testsupport {

// The folder with that ffmpeg and ffprobe; absent, with `why` saying what is missing, when there is none.
std::optional<std::filesystem::path> realVmafFolder(std::string& why);

// Whether the real-VMAF tests must run (QUORRIN_REQUIRE_VMAF=1, set by CI): then a missing VMAF ffmpeg
// fails them instead of skipping them.
bool realVmafRequired();

} // namespace testsupport

// Ends the current test, from its body or from SetUp, because no VMAF ffmpeg is there: skipped with the
// reason, or failed where the real measurement is required.
#define QUORRIN_WITHOUT_REAL_VMAF(why)                                                                       \
    do {                                                                                                     \
        if (::testsupport::realVmafRequired()) {                                                             \
            FAIL() << "no ffmpeg with libvmaf, but QUORRIN_REQUIRE_VMAF is set: " << (why);                  \
        }                                                                                                    \
        GTEST_SKIP() << "no ffmpeg with libvmaf (make vmaf-ffmpeg builds one): " << (why);                   \
    } while (0)
