// Runs the journalled swap of a network replacement, or the recovery of one, and kills itself with
// SIGKILL right before its n-th file operation, as a crash or a power cut would; recovery must then
// restore or complete it.
//   interrupted_swap swap ROOT SOURCE REPLACEMENT FINAL N [linkmoves]   (N = 0: never killed)
//   interrupted_swap recover ROOT N [linkmoves]
//   interrupted_swap add ROOT PREFIX COUNT        (adds COUNT entries, for two instances at once)
// "linkmoves" moves as on a file system without RENAME_NOREPLACE (NFS, sshfs): hard link, then
// unlink, with a kill point between the two.
// ROOT holds the application's folders (the journal is in ROOT/data/Quorrin).
// Ends with status 0 when the work is done; prints the number of operations seen.
#include "engine/publish/NetworkSwap.h"
#include "engine/publish/SwapJournal.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;

namespace {

std::atomic<long> operations{0};

void killBefore(long n, bool linkMoves) {
    fileops::setFaultHook([n, linkMoves](fileops::Op op, const fs::path&) {
        if (++operations == n) {
            std::raise(SIGKILL);
        }
        if (op == fileops::Op::renameNoReplace && linkMoves) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return std::error_code();
    });
}

bool linkMovesAsked(int argc, char** argv, int at) {
    return argc > at && std::string(argv[at]) == "linkmoves";
}

int swap(const fs::path& source, const fs::path& replacement, const fs::path& final) {
    NetworkSwap::swap(source, replacement, final, static_cast<std::int64_t>(fs::file_size(replacement)));
    return 0;
}

int add(const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        std::string name = "/share/" + prefix + "-" + std::to_string(i) + ".mkv";
        SwapJournal::add(SwapJournal::Entry{name, name + ".quorrin-original", name, i});
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: interrupted_swap swap|add ROOT ...\n");
        return 64;
    }
    std::string mode = argv[1];
    platform::AppPaths::setCurrent(platform::AppPaths::under(argv[2]));
    int status = 64;
    try {
        if (mode == "swap" && (argc == 7 || argc == 8)) {
            killBefore(std::atol(argv[6]), linkMovesAsked(argc, argv, 7));
            status = swap(argv[3], argv[4], argv[5]);
        } else if (mode == "recover" && (argc == 4 || argc == 5)) {
            killBefore(std::atol(argv[3]), linkMovesAsked(argc, argv, 4));
            SwapJournal::recover();
            status = 0;
        } else if (mode == "add" && argc == 5) {
            status = add(argv[3], std::atoi(argv[4]));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%ld\n", operations.load());
    return status;
}
