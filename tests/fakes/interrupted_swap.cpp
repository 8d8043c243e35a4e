// Runs the journalled swap of a network replacement and kills itself with SIGKILL right before its
// n-th file operation, as a crash or a power cut would; recovery must then restore or complete it.
//   interrupted_swap swap ROOT SOURCE REPLACEMENT FINAL N   (N = 0: never killed)
//   interrupted_swap add ROOT PREFIX COUNT                  (adds COUNT entries, for two instances at once)
// ROOT holds the application's folders (the journal is in ROOT/data/Quorrin).
// Ends with status 0 when the swap or the additions are done; prints the number of operations seen.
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

void killBefore(long n) {
    fileops::setFaultHook([n](fileops::Op, const fs::path&) {
        if (++operations == n) {
            std::raise(SIGKILL);
        }
        return std::error_code();
    });
}

// The order of the publishing code: record, park, move in, rename the parked original, delete it,
// drop the record.
int swap(const fs::path& source, const fs::path& replacement, const fs::path& final) {
    fs::path folder = source.parent_path();
    fs::path parked = folder / ("." + source.filename().string() + ".quorrin-original");
    SwapJournal::Entry entry{source.string(), parked.string(), final.string(),
                             static_cast<std::int64_t>(fs::file_size(replacement))};
    SwapJournal::add(entry);
    fileops::moveNoReplace(source, parked);
    fileops::moveNoReplace(replacement, final);
    fs::path renamed = folder / (source.stem().string() + " (Original)" + source.extension().string());
    fs::path doomed = parked;
    try {
        fileops::moveNoReplace(parked, renamed);
        doomed = renamed;
    } catch (const fs::filesystem_error&) {
    }
    fileops::remove(doomed);
    SwapJournal::remove(entry);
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
        if (mode == "swap" && argc == 7) {
            killBefore(std::atol(argv[6]));
            status = swap(argv[3], argv[4], argv[5]);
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
