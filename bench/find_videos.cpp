// Finding the video files of a tree of 20 000 entries, beside find(1) over the same tree. Finding
// must never be what a scan waits for.
#include "engine/tools/Prober.h"
#include "platform/ChildProcess.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 20 series folders, each with a hidden folder of 38 files and 40 season folders; a season holds
// 12 videos in mixed case and extensions, subtitles, artwork, notes and a hidden leftover.
// 20 * (1 + 1 + 38 + 40 * (1 + 12 + 4 + 6 + 1)) = 20 000 entries, 9 600 of them videos.
class Tree {
public:
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "quorrin-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root_ = pattern;
        const char* videoExtensions[] = {"mkv", "mp4", "MKV", "avi", "m2ts", "mov"};
        const char* otherFiles[] = {"cover.jpg",  "notes.txt",  "info.nfo",
                                    "poster.png", "folder.ini", "log.txt"};
        std::size_t entries = 0;
        for (int series = 1; series <= 20; ++series) {
            fs::path seriesFolder = root_ / ("Serie " + std::to_string(series));
            fs::create_directories(seriesFolder / ".thumbnails");
            entries += 2;
            for (int extra = 0; extra < 38; ++extra) {
                touch(seriesFolder / ".thumbnails" / ("t" + std::to_string(extra) + ".mkv"));
                ++entries;
            }
            for (int season = 1; season <= 40; ++season) {
                fs::path folder = seriesFolder / ("Staffel " + std::to_string(season));
                fs::create_directory(folder);
                ++entries;
                for (int episode = 1; episode <= 12; ++episode) {
                    touch(folder / ("Folge " + std::to_string(episode) + "." + videoExtensions[episode % 6]));
                    ++entries;
                }
                for (int sub = 1; sub <= 4; ++sub) {
                    touch(folder / ("Folge " + std::to_string(sub) + ".de.srt"));
                    ++entries;
                }
                for (const char* other : otherFiles) {
                    touch(folder / other);
                    ++entries;
                }
                touch(folder / ".Folge 1.quorrin-tmp.mkv");
                ++entries;
            }
        }
        entries_ = entries;
    }
    ~Tree() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    const fs::path& root() const { return root_; }
    std::size_t entries() const { return entries_; }

private:
    static void touch(const fs::path& file) { std::ofstream{file}; }
    fs::path root_;
    std::size_t entries_ = 0;
};

const Tree& tree() {
    static const Tree made;
    return made;
}

void BM_FindVideos(benchmark::State& state) {
    const Tree& t = tree();
    std::size_t found = 0;
    for (auto _ : state) {
        auto videos = Prober::findVideos(t.root());
        found = videos.size();
        benchmark::DoNotOptimize(videos);
    }
    state.counters["entries"] = static_cast<double>(t.entries());
    state.counters["videos"] = static_cast<double>(found);
}
BENCHMARK(BM_FindVideos)->Unit(benchmark::kMillisecond);

// Runs find(1) over the tree, hidden entries pruned, with `tests` selecting what it prints.
void runFind(benchmark::State& state, const std::vector<std::string>& tests) {
    const Tree& t = tree();
    platform::ChildProcess::Options options;
    options.executable = "/usr/bin/find";
    options.arguments = {t.root().string(), "-mindepth", "1", "-name", ".*", "-prune", "-o", "-type", "f"};
    options.arguments.insert(options.arguments.end(), tests.begin(), tests.end());
    options.arguments.push_back("-print");
    std::size_t found = 0;
    for (auto _ : state) {
        platform::ChildProcess::Result result = platform::ChildProcess::run(options);
        found =
            static_cast<std::size_t>(std::count(result.stdoutBytes.begin(), result.stdoutBytes.end(), '\n'));
        benchmark::DoNotOptimize(result);
    }
    state.counters["entries"] = static_cast<double>(t.entries());
    state.counters["printed"] = static_cast<double>(found);
}

// The same question asked of find(1): regular files with a video extension in any letter case.
void BM_FindCommand(benchmark::State& state) {
    std::vector<std::string> tests = {"("};
    for (const auto& extension : Prober::videoExtensions()) {
        if (tests.size() > 1) {
            tests.push_back("-o");
        }
        tests.insert(tests.end(), {"-iname", "*." + extension});
    }
    tests.push_back(")");
    runFind(state, tests);
}
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond);

// find(1) printing every regular file without looking at names: the cost of the walk alone.
void BM_FindCommandWalkOnly(benchmark::State& state) {
    runFind(state, {});
}
BENCHMARK(BM_FindCommandWalkOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
