// The memory of a very large folder through a session, phase by phase: the records arrive, the first
// re-plan, the table, a few settings changes, a conversion run set up and worked through, its end.
// The folder is laid out as series are: `range(1)` files a folder, each file with one video, three
// audio and two subtitle tracks, one observer per record (as a view keeps), the settings in the JSON
// file store. Three sizes, so that the growth per file shows.
// Reports the resident set above the started model at the end of each phase and its peak within the
// phase (the kernel's high-water mark, reset at each phase's start). A program of its own, so that no
// other benchmark's heap is counted.
#include "bench/BenchSupport.h"
#include "bench/ModelFolder.h"
#include "platform/AppPaths.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using benchfolder::movieRecord;

double mebibytes(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

// "VmRSS" or "VmHWM" of this process, in KiB.
long statusValue(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return 0;
}

// Starts a new high-water mark at the current resident set.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

using Figures = std::map<std::string, double>;

struct Phases {
    Figures& figures;
    long start = statusValue("VmRSS");

    void begin() const { resetPeak(); }
    void end(const std::string& phase) const {
        figures[phase + "_MiB"] = mebibytes(statusValue("VmRSS") - start);
        figures[phase + "_peak_MiB"] = mebibytes(statusValue("VmHWM") - start);
    }
};

// One session over `count` files, measured phase by phase.
Figures measureSession(int count, int folders, const std::filesystem::path& work) {
    Figures figures;
    {
        platform::FakeClock clock;
        platform::ManualMainQueue queue{clock};
        auto store = platform::JsonFileSettingsStore::open(work / "einstellungen.json");
        AppModel model(headlessServices(queue, clock, *store));
        queue.runUntil([&] { return model.tools().has_value(); });
        model.setRootURL(std::filesystem::path("/Filme"));
        queue.runReady();
        Phases phases{figures};

        // The scan's records with their probe results, every tenth one measured.
        phases.begin();
        {
            const std::string key = model.settings().videoKey();
            std::vector<MutableFileItemPtr> items;
            items.reserve(static_cast<std::size_t>(count));
            for (int n = 0; n < count; ++n) {
                items.push_back(movieRecord(n, folders, key));
            }
            model.setItems(std::move(items));
        }
        std::vector<Subscription> observers;
        observers.reserve(static_cast<std::size_t>(count));
        for (const FileItemPtr& item : model.items()) {
            observers.push_back(item->subscribe([](FileItem::Field) {}));
        }
        phases.end("1_records");

        phases.begin();
        model.recompute();
        phases.end("2_replan");

        // The change set delivered: the table is built.
        phases.begin();
        queue.runReady();
        benchmark::DoNotOptimize(model.tableNodes());
        phases.end("3_table");

        // Changes that move every plan and estimate, and back.
        phases.begin();
        const std::vector<std::function<void(ConversionSettings&)>> changes = {
            [](ConversionSettings& s) { s.quality = QualityLevel::maximal; },
            [](ConversionSettings& s) { s.codec = VideoCodecChoice::av1SVT; },
            [](ConversionSettings& s) { s.audioLanguages = {"deu", "eng"}; },
            [](ConversionSettings& s) { s = ConversionSettings{}; },
        };
        for (const auto& change : changes) {
            model.updateSettings(change);
            queue.runReady();
        }
        phases.end("4_settings");

        // The conversion run sets itself up: every actionable file queued in table order. Its first
        // files are handed to the main queue, which only delivers changes from here on: nothing is
        // converted.
        phases.begin();
        model.startConversion();
        model.deliverChanges();
        phases.end("5_run_setup");

        // The run's first files report progress one after the other; each report is followed by the
        // completion times of every folder row, as the table and the status page ask them. A few
        // files finish, each re-planning all, as the run books them.
        phases.begin();
        std::vector<FileID> order;
        for (const auto& id : model.run()->order) {
            order.emplace_back(id);
        }
        std::vector<std::vector<FileItemPtr>> byFolder;
        for (const TableNode& row : model.tableNodes()) {
            if (!row.folderItems.empty()) {
                byFolder.push_back(row.folderItems);
            }
        }
        constexpr std::size_t kFinished = 8;
        for (std::size_t next = 0; next < kFinished && next < order.size(); ++next) {
            const FileID& id = order[next];
            for (int report = 1; report < 10; ++report) {
                clock.advance(std::chrono::seconds(1));
                model.setFileStatus(id, JobStatus::running(report / 10.0));
                model.deliverChanges();
                for (const auto& files : byFolder) {
                    benchmark::DoNotOptimize(model.estimatedCompletion(files));
                }
            }
            const FileItemPtr item = model.item(id);
            model.setFileStatus(id, JobStatus::done(item->sizeValue(), item->sizeValue() / 2));
            model.updateRun([&](RunStats& r) {
                r.doneWeight += r.weights[id];
                r.finishedOrder.push_back(id);
                ++r.converted;
            });
            model.recompute();
            model.deliverChanges();
        }
        // Stopped: the files handed over end untouched, the run puts the others back and re-plans.
        model.stop();
        queue.runUntil([&] { return model.activity().isIdle(); });
        queue.runReady();
        phases.end("6_end");
    }
    return figures;
}

// Each size in a child process of its own: a heap that an earlier size left behind would hide what a
// later one needs.
void BM_MemoryByPhase(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int folders = std::max(1, count / static_cast<int>(state.range(1)));
    // The run writes its log lines below a folder of its own.
    const bench::WorkFolder work;
    platform::AppPaths::setCurrent(platform::AppPaths::under(work.path()));
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            std::string text;
            for (const auto& [name, value] : measureSession(count, folders, work.path())) {
                text += name + " " + std::to_string(value) + "\n";
            }
            const bool written = write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            _exit(written ? 0 : 1);
        }
        close(pipeEnds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        std::istringstream lines(text);
        std::string name;
        double value = 0;
        double peak = 0;
        while (lines >> name >> value) {
            state.counters[name] = value;
            if (name.ends_with("_peak_MiB")) {
                peak = std::max(peak, value);
            }
        }
        state.counters["peak_KiB_per_file"] = peak * 1024.0 / count;
    }
}
BENCHMARK(BM_MemoryByPhase)
    ->Args({25000, 20})
    ->Args({50000, 20})
    ->Args({100000, 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
