// Stands in for ffmpeg in conversion tests: runs the real ffmpeg, but bends its result the way the
// script in QUORRIN_FFMPEG_SCRIPT says, so that each check of a finished conversion can be made to fail.
//   (unset)   the real ffmpeg, unchanged
//   exit:N    no encode: a partial output file, two error lines, exit status N
//   fail:T    no encode: a partial output file, the error line T, exit status 1
//   novideo   the real encode without its video track
//   noaudio   the real encode without its audio tracks
//   pad:N     the real encode, then N bytes of padding appended to the output
//   cut:S     the real encode stopped after S seconds, exiting 0 (a truncated result)
//   cutaudio:S the real encode, then its audio cut after S seconds; video and container stay whole
//   cutclaim:S:C the real encode stopped after S seconds, its streams' length tags then edited to
//             say C seconds (Matroska only)
//   overwrite the real encode, then the input overwritten in place (a second tool writing into it)
//   renameover the real encode, then a new file renamed over the input (a download finishing)
//   rewrite   the real encode, then the input rewritten in place with other bytes of the same size
//   renameoversame the real encode, then a new file of the input's size renamed over it
//   writeat:P the real encode, then another program's file written at path P (created or overwritten)
//   renameat:P the real encode, then another program's file renamed over path P
//   renumber:R|M;R2|M2... the real encode, then each file R renamed away on the server of a network
//             mount until the mount no longer shows it at M, and back: unchanged, but dropped from the
//             kernel's cache, so that a mount without inode numbers of its own numbers it anew
// QUORRIN_REAL_FFMPEG names the real program (default /usr/bin/ffmpeg).
#include "tests/support/LengthTags.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int runReal(std::vector<std::string> args) {
    const char* real = std::getenv("QUORRIN_REAL_FFMPEG");
    std::string program = real != nullptr && *real != '\0' ? real : "/usr/bin/ffmpeg";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "scripted_ffmpeg: cannot start %s\n", program.c_str());
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool shown(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Waits (a generous safety net: the mount's attribute cache decides) until the mount shows `path` or not.
void waitUntilShown(const std::string& path, bool wanted) {
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (shown(path) != wanted && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void renumber(const std::string& pairs) {
    std::vector<std::pair<std::string, std::string>> files; // server path, path on the mount
    std::size_t start = 0;
    while (start <= pairs.size()) {
        std::size_t end = std::min(pairs.find(';', start), pairs.size());
        std::string pair = pairs.substr(start, end - start);
        std::size_t bar = pair.find('|');
        files.emplace_back(pair.substr(0, bar), pair.substr(bar + 1));
        start = end + 1;
    }
    for (const auto& [remote, mounted] : files) {
        std::rename(remote.c_str(), (remote + ".away").c_str());
    }
    for (const auto& [remote, mounted] : files) {
        waitUntilShown(mounted, false);
    }
    for (const auto& [remote, mounted] : files) {
        std::rename((remote + ".away").c_str(), remote.c_str());
        waitUntilShown(mounted, true);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const char* scriptText = std::getenv("QUORRIN_FFMPEG_SCRIPT");
    std::string script = scriptText != nullptr ? scriptText : "";
    if (args.empty()) {
        return runReal(args);
    }
    const std::string output = args.back();

    if (script.rfind("exit:", 0) == 0) {
        std::ofstream(output, std::ios::binary) << "partial";
        std::fprintf(stderr, "[matroska @ 0x1] Something went wrong\nConversion failed!\n");
        return std::atoi(script.c_str() + 5);
    }
    if (script.rfind("fail:", 0) == 0) {
        std::ofstream(output, std::ios::binary) << "partial";
        std::fprintf(stderr, "%s\nConversion failed!\n", script.c_str() + 5);
        return 1;
    }
    if (script == "novideo" || script == "noaudio") {
        args.insert(args.end() - 1, script == "novideo" ? "-vn" : "-an");
        return runReal(args);
    }
    if (script.rfind("cut:", 0) == 0) {
        args.insert(args.end() - 1, {"-t", script.substr(4)});
        return runReal(args);
    }
    if (script.rfind("cutclaim:", 0) == 0) {
        const int cut = std::atoi(script.c_str() + 9);
        const int claim = std::atoi(script.c_str() + script.rfind(':') + 1);
        args.insert(args.end() - 1, {"-t", std::to_string(cut)});
        int status = runReal(args);
        if (status == 0) {
            testsupport::retagLengths(output, cut, claim);
        }
        return status;
    }
    if (script.rfind("cutaudio:", 0) == 0) {
        int status = runReal(args);
        if (status != 0) {
            return status;
        }
        // A remux of the encode: its video and the rest whole, its audio from a second reading of it
        // that stops early. The extension stays, so that the container does too.
        const std::string slash = output.substr(0, output.rfind('/') + 1);
        const std::string cut = slash + ".cut-" + output.substr(slash.size());
        status = runReal({"-nostdin", "-v", "error", "-y", "-i", output, "-t", script.substr(9), "-i", output,
                          "-map", "0", "-map", "-0:a", "-map", "1:a", "-c", "copy", cut});
        return status == 0 ? (std::rename(cut.c_str(), output.c_str()) == 0 ? 0 : 1) : status;
    }
    int status = runReal(args);
    if (status == 0 && script.rfind("pad:", 0) == 0) {
        std::ofstream out(output, std::ios::binary | std::ios::app);
        out << std::string(static_cast<std::size_t>(std::atol(script.c_str() + 4)), '\0');
    }
    if (status == 0 && script.rfind("writeat:", 0) == 0) {
        std::ofstream(script.substr(8), std::ios::binary | std::ios::trunc) << "ANOTHER PROGRAM";
    } else if (status == 0 && script.rfind("renameat:", 0) == 0) {
        std::string at = script.substr(9);
        std::string fresh = at + ".download";
        std::ofstream(fresh, std::ios::binary) << "ANOTHER PROGRAM";
        std::rename(fresh.c_str(), at.c_str());
    }
    if (status == 0 && script.rfind("renumber:", 0) == 0) {
        renumber(script.substr(9));
    }
    auto input = std::find(args.begin(), args.end(), "-i");
    if (status == 0 && input != args.end() && input + 1 != args.end()) {
        const std::string& source = *(input + 1);
        if (script == "overwrite") {
            std::ofstream(source, std::ios::binary | std::ios::trunc) << "NEW CONTENT";
        } else if (script == "renameover") {
            std::string fresh = source + ".download";
            std::ofstream(fresh, std::ios::binary) << "NEW CONTENT";
            std::rename(fresh.c_str(), source.c_str());
        } else if (script == "rewrite" || script == "renameoversame") {
            struct stat st {};
            ::stat(source.c_str(), &st);
            const std::string sameSize(static_cast<std::size_t>(st.st_size), 'N');
            if (script == "rewrite") {
                std::fstream(source, std::ios::binary | std::ios::in | std::ios::out) << sameSize;
            } else {
                std::string fresh = source + ".download";
                std::ofstream(fresh, std::ios::binary) << sameSize;
                std::rename(fresh.c_str(), source.c_str());
            }
        }
    }
    return status;
}
