// An ffmpeg whose VMAF comparison goes wrong in ways a real libvmaf cannot be made to (the real
// measurement is tested with the ffmpeg of scripts/build-vmaf-ffmpeg.sh). Every call is handed to the
// real ffmpeg, except the VMAF comparison: its argument list is checked, the comparison graph runs for
// real with the psnr filter in place of libvmaf (psnr writing its statistics where libvmaf would write
// its log), and then the fault is made.
//
// Environment:
//   QUORRIN_REAL_FFMPEG      the real ffmpeg (default /usr/bin/ffmpeg)
//   QUORRIN_FAKE_VMAF        the fault:
//                            "fail"    exit 1 with a long error text,
//                            "nomean"  a log without the mean,
//                            "badjson" a log that is not JSON,
//                            "nolog"   exit 0 without a log
//
// "-filters" lists libvmaf as well, so that the tool search takes this program for a VMAF build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

[[noreturn]] void execReal(const std::string& real, int argc, char** argv) {
    std::vector<char*> args{const_cast<char*>(real.c_str())};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execv(real.c_str(), args.data());
    std::perror("fake_ffmpeg_vmaf: exec of the real ffmpeg");
    std::_Exit(127);
}

int runReal(const std::string& real, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), real);
    std::vector<char*> args;
    for (auto& a : arguments) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(real.c_str(), args.data());
        std::_Exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) {
        return 126;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One token of ffmpeg's filter syntax, the way its parser reads one level: a backslash takes the next
// character literally, apostrophes quote, unprotected blanks at either end are dropped, and the token
// ends at one of `terminators`.
std::string token(std::string_view& text, std::string_view terminators) {
    constexpr std::string_view blanks = " \n\t\r";
    while (!text.empty() && blanks.find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
    }
    std::string out;
    std::size_t protectedEnd = 0;
    while (!text.empty() && terminators.find(text.front()) == std::string_view::npos) {
        const char c = text.front();
        text.remove_prefix(1);
        if (c == '\\' && !text.empty()) {
            out += text.front();
            text.remove_prefix(1);
            protectedEnd = out.size();
        } else if (c == '\'') {
            while (!text.empty() && text.front() != '\'') {
                out += text.front();
                text.remove_prefix(1);
            }
            if (!text.empty()) {
                text.remove_prefix(1);
                protectedEnd = out.size();
            }
        } else {
            out += c;
        }
    }
    while (out.size() > protectedEnd && blanks.find(out.back()) != std::string_view::npos) {
        out.pop_back();
    }
    return out;
}

// The path an option value written into a filter graph description stands for.
std::string unescapedOptionValue(std::string_view graphText) {
    const std::string optionText = token(graphText, "[],;");
    std::string_view optionView = optionText;
    return token(optionView, ":");
}

int refuse(const std::string& why, const std::vector<std::string>& arguments) {
    std::cerr << "fake_ffmpeg_vmaf: " << why << "\n";
    for (const auto& a : arguments) {
        std::cerr << "  [" << a << "]\n";
    }
    return 2;
}

int compare(const std::string& real, std::vector<std::string> arguments) {
    static const std::vector<std::string> fixed{
        "-nostdin", "-hide_banner", "-loglevel", "error",  "-i", "",   "-ss",  "", "-t",
        "",         "-i",           "",          "-lavfi", "",   "-f", "null", "-"};
    if (arguments.size() != fixed.size()) {
        return refuse("a comparison takes 17 arguments", arguments);
    }
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        if (!fixed[i].empty() && arguments[i] != fixed[i]) {
            return refuse("argument " + std::to_string(i) + " should be " + fixed[i], arguments);
        }
    }
    const std::regex seconds(R"(\d+\.\d{3})");
    if (!std::regex_match(arguments[7], seconds) || !std::regex_match(arguments[9], seconds)) {
        return refuse("start and length need three decimals", arguments);
    }
    if (!fs::is_regular_file(arguments[5]) || !fs::is_regular_file(arguments[11])) {
        return refuse("an input is missing", arguments);
    }
    const std::string tails = "format=yuv420p,setpts=PTS-STARTPTS";
    const std::regex graph(
        R"(\[0:v\]((?:scale=\d+:\d+:flags=bicubic,)?)format=yuv420p,setpts=PTS-STARTPTS\[d\];)"
        R"(\[1:v\]((?:bwdif=mode=send_frame:parity=auto:deint=interlaced,)?))"
        R"(format=yuv420p,setpts=PTS-STARTPTS\[r\];)"
        R"(\[d\]\[r\]libvmaf=log_fmt=json:log_path=(.+):n_threads=[1-9]\d*:n_subsample=[13])");
    std::smatch parts;
    if (!std::regex_match(arguments[13], parts, graph)) {
        return refuse("unexpected comparison graph", arguments);
    }
    const std::string escapedLog = parts[3].str();
    const fs::path log = unescapedOptionValue(escapedLog);

    std::vector<std::string> psnr = arguments;
    psnr[13] = "[0:v]" + parts[1].str() + tails + "[d];[1:v]" + parts[2].str() + tails +
               "[r];[d][r]psnr=stats_file=" + escapedLog;
    if (const int status = runReal(real, psnr); status != 0) {
        return status;
    }
    if (!fs::is_regular_file(log)) {
        std::cerr << "fake_ffmpeg_vmaf: ffmpeg did not write the log at " << log << "\n";
        return 3;
    }

    const std::string mode = environment("QUORRIN_FAKE_VMAF", "");
    std::ofstream out(log, std::ios::trunc);
    if (mode == "fail") {
        out.close();
        std::cerr << std::string(600, '.') << "\n[Parsed_libvmaf_4 @ 0x0] could not compute vmaf\n";
        return 1;
    }
    if (mode == "nolog") {
        out.close();
        fs::remove(log);
        return 0;
    }
    if (mode == "badjson") {
        out << "{\"pooled_metrics\": {\"vmaf\": ";
        return 0;
    }
    if (mode == "nomean") {
        out << R"({"version": "2.3.1", "pooled_metrics": {"vmaf": {"min": 80.0, "max": 99.0}}})";
        return 0;
    }
    return refuse("QUORRIN_FAKE_VMAF names no fault", arguments);
}

} // namespace

int main(int argc, char** argv) {
    const std::string real = environment("QUORRIN_REAL_FFMPEG", "/usr/bin/ffmpeg");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const auto& a : arguments) {
        if (a.find("libvmaf=") != std::string::npos) {
            return compare(real, arguments);
        }
    }
    for (const auto& a : arguments) {
        if (a == "-filters") {
            std::cout << " ... libvmaf           VV->V      Calculate the VMAF between two video streams.\n"
                      << std::flush;
        }
    }
    execReal(real, argc, argv);
}
