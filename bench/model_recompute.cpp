// Re-planning, totals and the table tree over a large analysed folder: what every settings change
// and every redraw of the summary costs. Also reports the memory the records take.
#include "engine/plan/Estimator.h"
#include "engine/plan/Planner.h"
#include "bench/ModelFolder.h"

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
    std::vector<MediaInfo> infos;
    for (int n = 0; n < state.range(0); ++n) {
        infos.push_back(movie(n));
    }
    const ConversionSettings settings;
    for (auto _ : state) {
        for (const auto& info : infos) {
            Plan plan = Planner::plan(info, settings);
            benchmark::DoNotOptimize(Estimator::estimate(info, plan, settings, nullptr, 1.1, 1.0));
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
BENCHMARK(BM_MemoryOfRecords)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The share of the kept table in it: rows, indexes and the run order.
void BM_MemoryOfTable(benchmark::State& state) {
    for (auto _ : state) {
        Folder folder(static_cast<int>(state.range(0)), false);
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        folder.queue.runReady();
        const std::size_t after = mallinfo2().uordblks;
        state.counters["KB_per_file"] =
            static_cast<double>(after - before) / 1024.0 / static_cast<double>(state.range(0));
    }
}
BENCHMARK(BM_MemoryOfTable)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
