// A scan of 200 small clips through the model, beside ffprobe run over the same files eight at a time
// with xargs: the difference is what the model adds to the probes.
#include "model/AppModel.h"
#include "platform/AppPaths.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// ModelScan also takes this as the number of items a complete scan must yield. Dealt out over ten
// subfolders, it makes 20 clips in each.
constexpr int kFiles = 200;

// Preparing the tree sits in the initialiser of a static, so it happens once per process, and both
// benchmarks fetch the result before their timed loops.
const fs::path& folder() {
    static const fs::path made = [] {
        fs::path root = fs::temp_directory_path() / "quorrin-scan-bench";
        fs::path tree = root / "Filme";
        if (!fs::exists(tree / "clip 199.mkv")) {
            fs::create_directories(tree);
            const std::string clip = (root / "clip.mkv").string();
            const std::string make =
                "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=128x72:rate=25:duration=1 "
                "-f lavfi -i sine=duration=1 -c:v libx264 -preset ultrafast -c:a aac '" +
                clip + "'";
            if (std::system(make.c_str()) != 0) {
                std::abort();
            }
            for (int i = 0; i < kFiles; ++i) {
                // The remainder picks the subfolder: clip 137 goes into "Ordner 7".
                fs::path sub = tree / ("Ordner " + std::to_string(i % 10));
                fs::create_directories(sub);
                const fs::path file = sub / ("clip " + std::to_string(i) + ".mkv");
                fs::copy_file(clip, file, fs::copy_options::overwrite_existing);
                // Old enough not to count as still being copied.
                fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
            }
        }
        return tree;
    }();
    return made;
}

void ModelScan(benchmark::State& state) {
    const fs::path tree = folder();
    // The app's own folder lies beside "Filme", not inside it, so nothing written there can turn
    // up in the scan.
    platform::AppPaths::setCurrent(platform::AppPaths::under(tree.parent_path() / "app"));
    platform::SystemClock& clock = platform::SystemClock::shared();
    platform::FakeClock queueClock;
    platform::ManualMainQueue queue(queueClock);
    platform::MemorySettingsStore store;
    AppServices services;
    services.mainQueue = &queue;
    services.clock = &clock;
    services.standardStore = &store;
    services.openStore = nullptr;
    AppModel model(std::move(services));
    // Either outcome of the tool lookup ends the wait, which keeps the lookup itself out of the
    // measured time.
    queue.runUntil([&] { return model.tools() || model.toolError(); });
    for (auto _ : state) {
        model.open(tree);
        queue.runUntil([&] { return !model.isBusy(); });
        // Without this check an incomplete scan would look like a fast one.
        if (model.items().size() != kFiles) {
            state.SkipWithError("not every file was found");
        }
    }
}
BENCHMARK(ModelScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void FfprobeEightAtATime(benchmark::State& state) {
    const fs::path tree = folder();
    // -print0 and -0 keep paths with spaces such as "Ordner 7/clip 137.mkv" in one piece, and -n1
    // starts a separate ffprobe for each clip.
    const std::string command =
        "find '" + tree.string() +
        "' -name '*.mkv' -print0 | xargs -0 -P8 -n1 ffprobe -v error -print_format json "
        "-show_format -show_streams >/dev/null";
    for (auto _ : state) {
        // The status of a pipeline is that of its last command, and xargs returns non-zero if one
        // of its ffprobe calls fails.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffprobe failed");
        }
    }
}
BENCHMARK(FfprobeEightAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
