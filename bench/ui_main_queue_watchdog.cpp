// The main thread during a real conversion run: two jobs convert tiny generated clips with the real
// ffmpeg into the separate folder while the settings change four times a second, on the window's own
// main queue (the Qt event loop), with the real settings file, log, Trash and swap journal under a
// folder of the benchmark's own. The model holds as many further analysed files that the run does not
// take, so that every re-plan and booking works on a folder of that size. A watchdog times every
// main-queue task: the longest one (CPU and wall time of the main thread) must stay far below 50 ms
// of CPU, and a wall time far above the CPU time means the task waited (on the disk, a child, a lock).
// The second argument makes the disk slow: every atomic file write (settings, journal) first waits
// that many milliseconds, as on a sleeping USB disk or a busy network home.
#include "bench/BenchSupport.h"
#include "bench/ModelFolder.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/tools/Tools.h"
#include "model/AppModel.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/MainQueueWatchdog.h"
#include "platform/SettingsStore.h"
#include "ui/shell/QtMainQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kClips = 16;

// Runs the event loop until `done` holds (looked at every 20 ms); false after the safety net of minutes.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::minutes limit = 10min) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    look.start(20);
    loop.exec();
    return done();
}

void runLoopFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_MainQueueDuringTwoJobRun(benchmark::State& state) {
    const int extraFiles = static_cast<int>(state.range(0));
    const auto slowDisk = std::chrono::milliseconds(state.range(1));
    const bench::WorkFolder work;
    const platform::AppPaths saved = platform::AppPaths::current();
    platform::AppPaths paths = platform::AppPaths::under(work.path() / "app");
    for (const fs::path& folder : {paths.home, paths.dataHome, paths.configHome, paths.cacheHome, paths.stateHome,
                                   paths.runtimeDir, paths.tempDir}) {
        fs::create_directories(folder);
    }
    platform::AppPaths::setCurrent(paths);

    const Tools tools = Tools::locate();
    const fs::path folder = work.path() / "Serien";
    fs::create_directories(folder / "Staffel 1");
    const fs::path clip = work.path() / "clip.mkv";
    const auto made = ProcessRunner::run(
        tools.ffmpeg, {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=128x72:rate=25:duration=1", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                       "yuv420p", "-c:a", "aac", "-metadata:s:a:0", "language=deu", clip.string()});
    if (made.status != 0) {
        state.SkipWithError(("cannot make the clip: " + made.stderrText()).c_str());
        platform::AppPaths::setCurrent(saved);
        return;
    }
    for (int n = 0; n < kClips; ++n) {
        const fs::path copy = folder / (n % 2 == 0 ? "" : "Staffel 1") / fmt::format("Folge {}.mkv", n);
        fs::copy_file(clip, copy);
        // Older than the window in which a file may still be being copied.
        fs::last_write_time(copy, fs::file_time_type::clock::now() - 2h);
    }

    QtMainQueue queue;
    platform::MainQueueWatchdog watchdog;
    queue.watchWith(&watchdog);
    auto store = platform::JsonFileSettingsStore::open(work.path() / "settings.json");
    AppServices services;
    services.mainQueue = &queue;
    services.standardStore = store.get();
    services.cleanLocalWork = nullptr;
    services.recoverSwaps = nullptr;
    auto model = std::make_unique<AppModel>(std::move(services));
    if (!runLoopUntil([&] { return model->tools().has_value() || model->toolError().has_value(); }) ||
        !model->tools()) {
        state.SkipWithError("no tools");
        platform::AppPaths::setCurrent(saved);
        return;
    }
    model->updateSettings([](ConversionSettings& s) {
        s.codec = VideoCodecChoice::hevcX265;
        s.outputMode = OutputMode::separateFolder;
        s.parallelJobs = 2;
        s.statusPage = false;
    });
    model->open(folder);
    runLoopUntil([&] { return !model->isBusy(); });
    if (extraFiles > 0) {
        // Further analysed files of the folder that the run leaves alone.
        std::vector<MutableFileItemPtr> items;
        for (const FileItemPtr& scanned : model->items()) {
            // The clips again, as the scan found them.
            auto item = std::make_shared<FileItem>(scanned->url(), FileItem::RelativePath{scanned->relativePath()});
            if (scanned->info()) {
                item->setInfo(*scanned->info());
            }
            items.push_back(std::move(item));
        }
        for (int n = 0; n < extraFiles; ++n) {
            MediaInfo info = benchfolder::movie(n);
            info.url = folder / "Archiv" / info.url.path().relative_path();
            auto item = std::make_shared<FileItem>(info.url, folder);
            item->setInfo(std::move(info));
            item->setIncluded(false);
            items.push_back(std::move(item));
        }
        model->setItems(std::move(items));
        model->recompute();
    }
    runLoopFor(500ms); // the set-up's last changes are delivered before the run

    if (slowDisk.count() > 0) {
        platform::fileops::setFaultHook([slowDisk](platform::fileops::Op op, const fs::path&) {
            if (op == platform::fileops::Op::write) {
                std::this_thread::sleep_for(slowDisk);
            }
            return std::error_code();
        });
    }
    for (auto _ : state) {
        watchdog.reset();
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = platform::threadCpuSeconds();
        QTimer changes;
        int change = 0;
        QObject::connect(&changes, &QTimer::timeout, [&] {
            // Each change is saved and re-plans every file, as a user trying quality levels would.
            queue.post([&model, level = ++change % 2 == 0 ? QualityLevel::high : QualityLevel::veryHigh] {
                model->updateSettings([level](ConversionSettings& s) { s.quality = level; });
            });
        });
        model->startConversion();
        changes.start(250);
        const bool ended = runLoopUntil([&] { return !model->isBusy(); });
        changes.stop();
        QCoreApplication::processEvents(); // what the last change posted
        const double wall = bench::secondsSince(wallStart);
        const double cpu = platform::threadCpuSeconds() - cpuStart;
        if (!ended) {
            state.SkipWithError("the run did not end");
            break;
        }
        const auto figures = watchdog.figures();
        state.SetIterationTime(wall);
        state.counters["files_converted"] = model->run() ? model->run()->converted : 0;
        state.counters["settings_changes"] = change;
        state.counters["main_tasks"] = static_cast<double>(figures.tasks);
        state.counters["longest_task_cpu_ms"] = figures.longestCpuSeconds * 1000;
        state.counters["longest_task_wall_ms"] = figures.longestWallSeconds * 1000;
        state.counters["tasks_over_50ms_cpu"] = static_cast<double>(figures.overCpuLimit);
        state.counters["tasks_cpu_ms"] = figures.totalCpuSeconds * 1000;
        state.counters["tasks_wall_ms"] = figures.totalWallSeconds * 1000;
        state.counters["main_cpu_share"] = cpu / wall;
    }
    store->flush();
    platform::fileops::clearFaultHook();
    model.reset();
    store.reset();
    platform::AppPaths::setCurrent(saved);
}
BENCHMARK(BM_MainQueueDuringTwoJobRun)
    ->ArgNames({"extra_files", "slow_disk_ms"})
    ->Args({0, 0})
    ->Args({10000, 0})
    ->Args({0, 300})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
