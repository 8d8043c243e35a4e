// Replaces a local original by its result the way a conversion does, or runs the recovery, and
// kills itself with SIGKILL right before its N-th file operation, as a crash or a power cut would.
//   local_replace_crasher replace ROOT N SOURCE RESULT TARGET CLASH
//   local_replace_crasher recover ROOT N
//   local_replace_crasher earlier ROOT N SOURCE RESULT FOLDER
// "earlier" places RESULT into the output folder FOLDER for SOURCE, as "<source base>.mkv", where an
// earlier output lies (noted as it is at the start).
// N = 0 never kills. ROOT holds the application's folders (journal, trash). On a complete run it
// prints the number of file operations it made. With the modes "replace-plain" and "recover-plain"
// the file system has no renameat2 flags (no RENAME_NOREPLACE, no RENAME_EXCHANGE): every move is a
// hard link and an unlink, as on NFS and FUSE.
#include "engine/publish/LocalReplace.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/SwapJournal.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "tests/engine/support/Placements.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: local_replace_crasher replace|recover|earlier ROOT N ...\n");
        return 64;
    }
    std::string mode = argv[1];
    const bool plain = mode.ends_with("-plain");
    if (plain) {
        mode = mode.substr(0, mode.size() - 6);
    }
    platform::AppPaths::setCurrent(platform::AppPaths::under(argv[2]));
    const long killAt = std::strtol(argv[3], nullptr, 10);
    static std::atomic<long> operations{0};
    fileops::setFaultHook([killAt, plain](fileops::Op op, const fs::path&) {
        if (++operations == killAt) {
            std::raise(SIGKILL);
        }
        if (plain && (op == fileops::Op::renameNoReplace || op == fileops::Op::exchange)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return std::error_code();
    });
    try {
        if (mode == "replace" && argc == 8) {
            const fs::path result = argv[5];
            LocalReplace::replace(argv[4], result, argv[6], argv[7],
                                  static_cast<std::int64_t>(fs::file_size(result)), std::nullopt);
        } else if (mode == "earlier" && argc == 7) {
            Publishing::place(placements::placementFor(argv[4], argv[5], argv[6], OutputMode::separateFolder));
        } else if (mode == "recover" && argc == 4) {
            SwapJournal::recover();
        } else {
            return 64;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%ld\n", operations.load());
    return 0;
}
