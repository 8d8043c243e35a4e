// The status document writes a completion day and time for every waiting folder, and the file
// table a size text per visible cell, all on the main thread while a conversion runs.
#include "display/Fmt.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

void completionTexts(benchmark::State& state) {
    const platform::TimePoint now = std::chrono::system_clock::now();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fmt::dayTime(now + std::chrono::minutes(37 * (n++ % 500)), now, {}));
    }
}
BENCHMARK(completionTexts);

void sizeTexts(benchmark::State& state) {
    double bytes = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fmt::bytes(bytes));
        bytes = bytes < 1e13 ? bytes * 1.37 : 1;
    }
}
BENCHMARK(sizeTexts);

} // namespace

BENCHMARK_MAIN();
