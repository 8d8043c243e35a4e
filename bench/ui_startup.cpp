// Start-up cost: CPU time (user + system) and peak memory from the start of the program to the
// first paint of its main window, under the offscreen platform, beside a minimal Qt program with one
// QMainWindow measured in the same run. The goal is at most 1.5 times the minimal program's CPU.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Each benchmark starts its program repeatedly as a child process and takes the kernel's
// accounting of that child, so the harness's own time stays out of the figures. The children share
// one scratch home and one prepared environment, both made on first use and kept until the process
// ends. The means go into a map that main reads once the benchmarks have run, to print the
// comparison before it deletes the scratch home.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Usage {
    double cpuSeconds = 0;
    double maxRssMiB = 0;
};

// A home of its own, so that the program finds no settings, folders or other instance of a user's.
const fs::path& scratchHome() {
    static const fs::path home = [] {
        // mkdtemp overwrites the six X's in place, so afterwards this string holds the real
        // folder's name.
        std::string pattern = (fs::temp_directory_path() / "quorrin-startup-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no scratch folder");
        }
        return fs::path(pattern);
    }();
    return home;
}

std::vector<std::string> childEnvironment() {
    const fs::path& home = scratchHome();
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Only the first "=" separates, so a value may contain more of them: "A=b=c" gives "A" and
        // "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // Assigning through the map replaces an inherited value, so no name reaches the child twice.
    variables["QT_QPA_PLATFORM"] = "offscreen";
    variables["HOME"] = home.string();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        // The runtime folder has to be accessible to its owner alone; the others simply get the
        // same mode.
        fs::permissions(folder, fs::perms::owner_all);
        variables[name] = folder.string();
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : variables) {
        list.push_back(name + "=" + value);
    }
    return list;
}

// Starts the program without arguments, waits for it to end and returns what it used. A failed
// start, a signal or a non-zero exit code throws, so a broken run never enters a mean.
Usage runOnce(const std::string& program) {
    // Static because envp holds bare pointers into these strings, which must stay alive and
    // unmoved during the spawn.
    static const std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(program + " did not end cleanly");
    }
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MiB. User time of 0.25 s and system time
    // of 0.05 s add up to 0.3 s.
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024.0};
}

// Keyed by program name; a benchmark that did not run has no entry, and a repeated one overwrites
// its earlier mean.
std::map<std::string, Usage> averages;

void measure(benchmark::State& state, const std::string& name) {
    const std::string program = std::string(QUORRIN_STARTUP_DIR) + "/" + name;
    runOnce(program); // warms the page cache and the font cache
    Usage total;
    int runs = 0;
    for (auto _ : state) {
        const Usage usage = runOnce(program);
        // The registrations use manual time, so this CPU time, not the elapsed time, is what the
        // library reports per iteration.
        state.SetIterationTime(usage.cpuSeconds);
        total.cpuSeconds += usage.cpuSeconds;
        total.maxRssMiB += usage.maxRssMiB;
        ++runs;
    }
    const Usage mean{total.cpuSeconds / runs, total.maxRssMiB / runs};
    averages[name] = mean;
    state.counters["cpu_ms"] = mean.cpuSeconds * 1000;
    state.counters["rss_MiB"] = mean.maxRssMiB;
}

void BM_StartupMinimalQt(benchmark::State& state) {
    measure(state, "first_paint_minimal");
}
void BM_StartupMinimalQtWithText(benchmark::State& state) {
    measure(state, "first_paint_minimal_text");
}
void BM_StartupQuorrin(benchmark::State& state) {
    measure(state, "first_paint_quorrin");
}

BENCHMARK(BM_StartupMinimalQt)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupMinimalQtWithText)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupQuorrin)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto minimal = averages.find("first_paint_minimal");
    const auto quorrin = averages.find("first_paint_quorrin");
    const auto withText = averages.find("first_paint_minimal_text");
    if (minimal != averages.end() && withText != averages.end()) {
        fmt::print("start-up CPU of the minimal Qt program with a line of text: {:.1f} ms\n",
                   withText->second.cpuSeconds * 1000);
    }
    // A benchmark filter can leave either program out, and the ratio needs both: 90 ms against 60
    // ms prints 1.50.
    if (minimal != averages.end() && quorrin != averages.end()) {
        fmt::print("start-up CPU: Quorrin {:.1f} ms, minimal Qt {:.1f} ms, ratio {:.2f} (goal <= 1.50); "
                   "peak RSS {:.0f} MiB vs {:.0f} MiB\n",
                   quorrin->second.cpuSeconds * 1000, minimal->second.cpuSeconds * 1000,
                   quorrin->second.cpuSeconds / minimal->second.cpuSeconds, quorrin->second.maxRssMiB,
                   minimal->second.maxRssMiB);
    }
    fs::remove_all(scratchHome());
    return 0;
}
