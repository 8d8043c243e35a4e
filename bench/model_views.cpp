// What the window's views cost on a large analysed folder: one step of a change and its change set,
// and the lookups the table makes. Each figure comes with the number of subscriber calls per step.
#include "bench/ModelFolder.h"
#include "model/FileTable.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <set>

namespace {

using benchfolder::Folder;

// The folder count that puts 100 files into each folder.
int hundredsOf(std::int64_t files) { return std::max(1, static_cast<int>(files / 100)); }

// Counts the change sets delivered.
struct Counting {
    explicit Counting(AppModel& model)
        : subscription(model.subscribe([this](const ChangeSet&) { ++calls; })) {}
    std::size_t calls = 0;
    Subscription subscription;
};

void report(benchmark::State& state, const Counting& counting) {
    state.counters["subscriber_calls"] =
        static_cast<double>(counting.calls) / static_cast<double>(state.iterations());
}

// A settings change: every file planned and estimated again, the table's cells updated, one change set.
void BM_SettingsChange(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)), hundredsOf(state.range(0)));
    Counting counting(*folder.model);
    bool high = true;
    for (auto _ : state) {
        folder.model->updateSettings(
            [&](ConversionSettings& s) { s.quality = high ? QualityLevel::maximal : QualityLevel::high; });
        folder.queue.runReady();
        high = !high;
    }
    report(state, counting);
}
BENCHMARK(BM_SettingsChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One progress report of each of 4 running conversions, as the conversion applies them: status, fps
// and the badge's run progress, then the change set.
void BM_ProgressTick(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)), hundredsOf(state.range(0)));
    AppModel& model = *folder.model;
    RunStats run;
    for (const auto& item : model.sortedItems()) {
        run.order.push_back(item->id());
        run.weights[item->id()] = 1000;
    }
    run.total = static_cast<int>(run.order.size());
    model.setRun(std::move(run));
    model.setActivity(Activity::converting());
    std::vector<FileID> running;
    for (std::size_t i = 0; i < 4; ++i) {
        running.push_back(model.sortedItems()[i * 7]->id());
    }
    folder.queue.runReady();
    Counting counting(model);
    double fraction = 0;
    for (auto _ : state) {
        fraction = fraction >= 1 ? 0 : fraction + 0.001;
        for (const FileID& id : running) {
            model.setFileStatus(id, JobStatus::running(fraction));
            model.setFileFps(id, 50 + fraction);
            benchmark::DoNotOptimize(model.runProgress());
        }
        folder.queue.runReady();
    }
    report(state, counting);
}
BENCHMARK(BM_ProgressTick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The table sorted by another column and back: the rows sorted again, one change set.
void BM_SortOrderChange(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)), hundredsOf(state.range(0)));
    Counting counting(*folder.model);
    const TableSortOrder byName{{TableSortComparator::Key::sortName, true}};
    const TableSortOrder bySize{{TableSortComparator::Key::sizeValue, false}};
    bool name = false;
    for (auto _ : state) {
        folder.model->setSortOrder(name ? byName : bySize);
        folder.queue.runReady();
        name = !name;
    }
    report(state, counting);
}
BENCHMARK(BM_SortOrderChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every folder row opened, then every one closed again.
void BM_ExpandAll(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)), hundredsOf(state.range(0)));
    std::set<FolderID> all;
    for (const auto& row : folder.model->tableNodes()) {
        if (const FolderID* id = row.id.folder()) {
            all.insert(*id);
        }
    }
    Counting counting(*folder.model);
    bool open = true;
    for (auto _ : state) {
        folder.model->setExpandedFolders(open ? all : std::set<FolderID>{});
        folder.queue.runReady();
        open = !open;
    }
    report(state, counting);
}
BENCHMARK(BM_ExpandAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The file of the selection, asked by the toolbar on every redraw.
void BM_SelectedItem(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)), hundredsOf(state.range(0)));
    folder.model->setSelection({folder.model->sortedItems().back()->id()});
    folder.queue.runReady();
    for (auto _ : state) {
        benchmark::DoNotOptimize(folder.model->selectedItem());
    }
}
BENCHMARK(BM_SelectedItem)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
