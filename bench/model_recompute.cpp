// Re-planning, totals and the table tree over a large analysed folder: what every settings change
// and every redraw of the summary costs. Also reports the memory the records take.
#include "engine/plan/Estimator.h"
#include "engine/plan/Planner.h"
#include "bench/ModelFolder.h"
#include "model/AppModel.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchfolder::Folder;
using benchfolder::movie;

void BM_RecomputeTotalsAndTable(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        folder.model->recompute();
        benchmark::DoNotOptimize(folder.model->totals());
        benchmark::DoNotOptimize(folder.model->tableNodes());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecomputeTotalsAndTable)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_Recompute(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        folder.model->recompute();
    }
}
BENCHMARK(BM_Recompute)->Arg(10000)->Unit(benchmark::kMillisecond);

// The engine's share of a re-plan: planning and estimating the same files without the model.
void BM_PlanAndEstimateAlone(benchmark::State& state) {
    // Shared, as the records hold them.
    std::vector<std::shared_ptr<const MediaInfo>> infos;
    for (int n = 0; n < state.range(0); ++n) {
        infos.push_back(std::make_shared<const MediaInfo>(movie(n)));
    }
    const ConversionSettings settings;
    for (auto _ : state) {
        for (const auto& info : infos) {
            Plan plan = Planner::plan(info, settings);
            benchmark::DoNotOptimize(Estimator::estimate(*info, plan, settings, nullptr, 1.1, 1.0));
        }
    }
}
BENCHMARK(BM_PlanAndEstimateAlone)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Totals(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(folder.model->totals());
    }
}
BENCHMARK(BM_Totals)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TableTree(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(folder.model->tableNodes());
    }
}
BENCHMARK(BM_TableTree)->Arg(10000)->Unit(benchmark::kMillisecond);

// A conversion run over every file, all still queued, their folders as the table shows them.
struct RunningFolder : Folder {
    std::vector<std::vector<FileItemPtr>> byFolder;

    RunningFolder(int count, int folders) : Folder(count, folders), byFolder(static_cast<std::size_t>(folders)) {
        RunStats run;
        run.started = clock.now();
        for (const auto& item : model->items()) {
            run.order.push_back(item->id());
            run.weights[item->id()] = 100;
            model->setFileStatus(item->id(), JobStatus::queued());
        }
        run.total = count;
        model->setRun(run);
        model->setActivity(AppModel::Activity::converting());
        for (std::size_t n = 0; n < model->items().size(); ++n) {
            byFolder[n % byFolder.size()].push_back(model->items()[n]);
        }
    }
};

// One call per folder row, as a redraw of the table makes them; the model unchanged between calls.
void BM_EstimatedCompletionPerFolder(benchmark::State& state) {
    RunningFolder folder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (const auto& files : folder.byFolder) {
        benchmark::DoNotOptimize(folder.model->estimatedCompletion(files));
    }
    for (auto _ : state) {
        for (const auto& files : folder.byFolder) {
            benchmark::DoNotOptimize(folder.model->estimatedCompletion(files));
        }
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(1)),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EstimatedCompletionPerFolder)
    ->Args({1000, 10})
    ->Args({10000, 100})
    ->Args({100000, 1000})
    ->Args({10000, 300})
    ->Unit(benchmark::kMillisecond);

// What the completion times need of the whole run, built anew: after a new run, as after a rescan.
// Must grow with the run's files, not faster.
void BM_RunOrderCacheRebuild(benchmark::State& state) {
    RunningFolder folder(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 100));
    const RunStats run = *folder.model->run();
    for (auto _ : state) {
        state.PauseTiming();
        folder.model->setRun(run);
        state.ResumeTiming();
        benchmark::DoNotOptimize(folder.model->estimatedCompletion(folder.byFolder.back()));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RunOrderCacheRebuild)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A progress report of each of four running files, then one call per folder row.
void BM_EstimatedCompletionAfterAChange(benchmark::State& state) {
    RunningFolder folder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<FileID> running;
    for (std::size_t job = 0; job < 4; ++job) {
        running.emplace_back(folder.model->run()->order[job]);
    }
    double fraction = 0;
    for (auto _ : state) {
        fraction = fraction < 0.9 ? fraction + 0.01 : 0;
        for (const FileID& id : running) {
            folder.model->setFileStatus(id, JobStatus::running(fraction));
        }
        for (const auto& files : folder.byFolder) {
            benchmark::DoNotOptimize(folder.model->estimatedCompletion(files));
        }
    }
}
BENCHMARK(BM_EstimatedCompletionAfterAChange)
    ->Args({1000, 10})
    ->Args({10000, 100})
    ->Args({100000, 1000})
    ->Args({10000, 300})
    ->Unit(benchmark::kMillisecond);

// The heap that 10 000 records with probe results, samples, plans and estimates take.
void BM_MemoryOfRecords(benchmark::State& state) {
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto folder = std::make_unique<Folder>(static_cast<int>(state.range(0)));
        const std::size_t after = mallinfo2().uordblks;
        state.counters["MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["KB_per_file"] =
            static_cast<double>(after - before) / 1024.0 / static_cast<double>(state.range(0));
    }
}
BENCHMARK(BM_MemoryOfRecords)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
