// The whole window (as the application builds it) scans a generated tree of 1 000, 10 000 and 100 000
// video files in nested folders, with a stand-in ffprobe that answers after QUORRIN_PROBE_MS (default
// 30; 300 plays a slow share): the counter `uiCpuSeconds` is the CPU time of the UI thread from
// opening the folder until the scan has ended and the window has drawn its result, `scanSeconds` the
// scan's wall time and `uiCpuMsPerScanSecond` the one per second of the other (what a longer scan of
// the same files costs the window more); `probingUiCpuMsPerSecond` the same while the probes run,
// from the files counted to the last result, without what opening and ending the scan cost once;
// `rssMiB` the process's resident memory after the scan and `peakRssMiB` its high-water mark so far.
#include "bench/BenchSupport.h"
#include "bench/WindowBenchmarks.h"
#include "engine/tools/Tools.h"
#include "model/AppModel.h"
#include "platform/AppPaths.h"
#include "ui/shell/QuorrinApp.h"
#include "ui/window/MainWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs the event loop, sleeping while nothing happens, until `done` holds.
template <typename Predicate>
void waitUntil(Predicate done) {
    // Looks again at least this often; seldom, as its own wake-ups count as the window's time.
    QTimer wake;
    wake.start(1000);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// `files` empty files of 1.5 GB each (sparse) in seasons of 24 episodes, below series folders and
// three levels of genre folders; old enough not to count as still being copied.
fs::path makeTree(const fs::path& root, int files) {
    const fs::path tree = root / ("Filme " + std::to_string(files));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (int i = 0; i < files; ++i) {
        const int season = i / 24;
        const fs::path folder = tree / ("Genre " + std::to_string(season % 7)) /
                                ("Serie " + std::to_string(season / 4)) / ("Staffel " + std::to_string(season % 4 + 1));
        if (i % 24 == 0) {
            fs::create_directories(folder);
        }
        const fs::path file = folder / ("Folge " + std::to_string(i % 24 + 1) + ".mkv");
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, 1'500'000'000) != 0) {
            std::abort();
        }
        ::close(fd);
        fs::last_write_time(file, old);
    }
    return tree;
}

// The application with its window shown, its folders in a work folder, and tools whose ffprobe is
// the stand-in. Made once and never taken down (its widgets must not outlive the application object).
struct Application {
    bench::WorkFolder work;
    QuorrinApp* app = nullptr;

    Application() {
        const fs::path home = work.path() / "home";
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR"}) {
            const fs::path folder = home / name;
            fs::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
        platform::AppPaths::setCurrent(platform::AppPaths::fromEnvironment());
        const fs::path tools = work.path() / "tools";
        fs::create_directories(tools);
        fs::create_symlink(fs::canonical("/proc/self/exe").parent_path() / "tools" / "canned_ffprobe",
                           tools / "ffprobe");
        fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
        Tools::setSearchFolders({tools});
        app = new QuorrinApp(platform::LaunchArguments{}, {});
        app->mainWindow().resize(1440, 900);
        app->show();
        waitUntil([this] { return app->model().tools() || app->model().toolError(); });
    }

    static Application& shared() {
        static Application* made = new Application;
        return *made;
    }
};

void WindowScan(benchmark::State& state) {
    Application& application = Application::shared();
    const int files = static_cast<int>(state.range(0));
    const fs::path tree = makeTree(application.work.path(), files);
    AppModel& model = application.app->model();
    double cpu = 0;
    double scan = 0;
    double probingCpu = 0;
    double probing = 0;
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        QElapsedTimer scanning;
        scanning.start();
        model.open(tree);
        // The probes run from the moment the files are counted until the scan ends.
        std::optional<std::pair<double, qint64>> counted;
        std::optional<std::pair<double, qint64>> ended;
        waitUntil([&] {
            if (!counted && model.activity().total() > 0) {
                counted = std::pair(threadCpuSeconds(), scanning.elapsed());
            }
            if (counted && !ended && !model.isBusy()) {
                ended = std::pair(threadCpuSeconds(), scanning.elapsed());
            }
            return !model.isBusy() && model.items().size() == static_cast<std::size_t>(files);
        });
        scan += static_cast<double>(scanning.elapsed()) / 1000.0;
        if (counted && ended) {
            probingCpu += ended->first - counted->first;
            probing += static_cast<double>(ended->second - counted->second) / 1000.0;
        }
        // What the window does with the scan's end: its last update and paint.
        QElapsedTimer after;
        after.start();
        waitUntil([&] { return after.elapsed() > 300; });
        cpu += threadCpuSeconds() - before;
    }
    state.counters["uiCpuSeconds"] = cpu / static_cast<double>(state.iterations());
    state.counters["scanSeconds"] = scan / static_cast<double>(state.iterations());
    state.counters["uiCpuMsPerScanSecond"] = scan > 0 ? 1000.0 * cpu / scan : 0.0;
    state.counters["probingUiCpuMsPerSecond"] = probing > 0 ? 1000.0 * probingCpu / probing : 0.0;
    state.counters["rssMiB"] = residentMiB();
    state.counters["peakRssMiB"] = peakResidentMiB();
    fs::remove_all(tree);
}
BENCHMARK(WindowScan)->Arg(1000)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
