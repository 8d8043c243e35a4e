// Uploads a result and swaps it in for an original the way a conversion on a network volume does, and
// kills itself with SIGKILL right before its N-th file operation, as a crash or a power cut would.
//   swap_crasher <N> <original> <result> <upload file> <final>
// N = 0 never kills. On a complete run it prints the number of file operations it made. The swap
// journal lies where the XDG variables of the environment say.
#include "engine/publish/NetworkSwap.h"
#include "engine/publish/Publishing.h"
#include "platform/FileOps.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: swap_crasher N original result upload final\n");
        return 2;
    }
    const long killAt = std::strtol(argv[1], nullptr, 10);
    long operations = 0;
    platform::fileops::setFaultHook([&](platform::fileops::Op, const fs::path&) {
        if (++operations == killAt) {
            ::kill(::getpid(), SIGKILL);
        }
        return std::error_code{};
    });
    try {
        const fs::path result = argv[3];
        const auto size = static_cast<std::int64_t>(fs::file_size(result));
        Publishing::upload(result, argv[4], size);
        NetworkSwap::swap(argv[2], argv[4], argv[5], size);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%ld\n", operations);
    return 0;
}
