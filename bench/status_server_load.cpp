// The status server under load: "/status.json" for a folder of 10 000 files during a conversion
// run, fetched by wrk from a second process over loopback with 50 connections. Reports requests per
// second, the 95th-percentile latency and the share of the main thread's time that the answers
// took; and, on its own, what building one document costs the main thread.
#include "bench/BenchMedia.h"
#include "bench/HeadlessServices.h"
#include "platform/ChildProcess.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "statusserver/AppModelStatus.h"
#include "statusserver/HttpStatusServerSwitch.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

using namespace std::chrono_literals;


// A model over `count` files in folders of 100 in the middle of a conversion run: 300 files done,
// four running, the rest queued. The status server listens on a free port.
struct ConvertingFolder {
    // The order of the members matters: the queue is built on the clock and the switch on the
    // queue, while the model, which holds pointers to them, comes last and is therefore destroyed
    // first.
    platform::FakeClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemorySettingsStore store;
    std::atomic<double> mainSeconds{0};
    std::atomic<long> answers{0};
    HttpStatusServerSwitch servers{queue, HttpStatusServer::homeNetworkOptions(),
                                   [this](const AppModel& served, std::string_view path) {
                                       const double start = threadSeconds();
                                       auto response = statusResponse(served, path);
                                       // Reading and writing back are two separate steps on the
                                       // atomic, so the sum is exact only while one thread at a
                                       // time runs this handler.
                                       mainSeconds = mainSeconds + (threadSeconds() - start);
                                       ++answers;
                                       return response;
                                   }};
    std::unique_ptr<AppModel> model;

    explicit ConvertingFolder(int count) {
        // Port 0 lets the system pick a free port, so parallel runs do not collide. It has to be
        // in the store before the model is built with it; port() later asks for the number
        // actually assigned.
        store.setValue("statusPort", "0");
        AppServices services = headlessServices(queue, clock, store);
        services.statusServer = &servers;
        model = std::make_unique<AppModel>(std::move(services));
        queue.runUntil([&] { return model->tools().has_value(); });
        model->setRootURL(std::filesystem::path("/Serien"));
        std::vector<MutableFileItemPtr> items = episodeItems(count);
        model->setItems(items);
        model->recompute();
        RunStats run;
        run.started = clock.now() - 3h;
        run.total = count;
        // The order comes from the sorted list, whereas the loop below hands out the states in the
        // order in which the items were made. All weights are equal, so with 10 000 files the
        // total is 12 000 000.
        for (const auto& item : model->sortedItems()) {
            run.order.push_back(item->id());
            run.weights[item->id()] = 1200;
        }
        for (int n = 0; n < count; ++n) {
            const FileItem& item = *items[static_cast<std::size_t>(n)];
            // With 10 000 files, numbers 0 to 299 are done, 300 to 303 are running and the other
            // 9696 wait. The finished weight is 300 × 1200 = 360 000, which is 3 % of the total.
            if (n < 300) {
                model->setFileStatus(item.id(), JobStatus::done(item.sizeValue(), item.sizeValue() / 2));
                run.finishedOrder.push_back(item.id());
                run.doneWeight += 1200;
                ++run.converted;
                run.bytesBefore += item.sizeValue();
                // The same half size as in the item's done status above, so that the run's sums
                // agree with the single files.
                run.bytesAfter += item.sizeValue() / 2;
            } else if (n < 304) {
                model->setFileStatus(item.id(), JobStatus::running(0.4));
                model->setFileFps(item.id(), 48);
            } else {
                model->setFileStatus(item.id(), JobStatus::queued());
            }
        }
        model->setRun(run);
        model->setActivity(Activity::converting());
        // Works off what the setup has put into the queue, so that it does not fall into the first
        // measurement.
        queue.runReady();
    }

    // Both dereferences require that the server exists and is already listening.
    int port() const { return *model->statusServer()->listeningPort(); }
};

void BM_StatusDocument(benchmark::State& state) {
    ConvertingFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Calls the response function directly, without HTTP, sockets or the queue, so only the
        // building of the document is timed.
        benchmark::DoNotOptimize(statusResponse(*folder.model, "/status.json"));
    }
}
BENCHMARK(BM_StatusDocument)->Arg(10000)->Unit(benchmark::kMillisecond);

// wrk from its own process for a bounded time; the benchmark's thread serves the main queue meanwhile.
void BM_StatusJsonUnderLoad(benchmark::State& state) {
    const std::filesystem::path wrk = "/usr/bin/wrk";
    // Checked before the folder is built, because setting up 10 000 items would be wasted without
    // wrk.
    if (!std::filesystem::exists(wrk)) {
        state.SkipWithError("wrk fehlt");
        return;
    }
    ConvertingFolder folder(static_cast<int>(state.range(0)));
    const auto script = std::filesystem::temp_directory_path() / "quorrin-wrk-p95.lua";
    // wrk calls "done" after its run; the two lines printed there are what number() searches for
    // below. The stream is a temporary, so the file is written and closed at the end of this
    // statement, before wrk reads it.
    std::ofstream(script) << "done = function(summary, latency, requests)\n"
                             "  io.write(string.format('p95_us %d\\nerrors %d\\n', latency:percentile(95),\n"
                             "    summary.errors.connect + summary.errors.read + summary.errors.write +\n"
                             "    summary.errors.status + summary.errors.timeout))\n"
                             "end\n";
    for (auto _ : state) {
        folder.mainSeconds = 0;
        folder.answers = 0;
        const auto started = std::chrono::steady_clock::now();
        // Waiting for wrk has to happen on another thread. If this one blocked in wait(), nobody
        // would serve the main queue and the requests that depend on it would stay unanswered.
        auto output = std::async(std::launch::async, [&] {
            platform::ChildProcess child({wrk,
                                          {"-t", "4", "-c", "50", "-d", "10s", "--timeout", "5s", "-s", script.string(),
                                           fmt::format("http://127.0.0.1:{}/status.json", folder.port())}});
            child.wait();
            return child.takeStdout();
        });
        // The zero timeout only asks whether the future is ready, so the queue keeps running
        // between the checks.
        folder.queue.runUntil([&] { return output.wait_for(0s) == std::future_status::ready; }, 120000ms);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::string text = output.get();
        // Takes the number after the first occurrence of the key; atof skips the spaces before it
        // and stops at the first character that does not belong to it. A missing key gives -1, so
        // a failed run stands out from a real zero.
        auto number = [&](const std::string& key) {
            const std::size_t at = text.find(key);
            return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
        };
        state.counters["requests_per_s"] = number("Requests/sec:");
        // wrk reports latencies in microseconds: 12500 becomes 12.5 ms.
        state.counters["p95_ms"] = number("p95_us ") / 1000.0;
        // The space at the end of the key matters: wrk's own summary can contain "Socket errors:",
        // which must not match.
        state.counters["errors"] = number("errors ");
        // If the answers took 2.5 s of a wall time of 10 s, this is 25.
        state.counters["main_share_pct"] = 100.0 * folder.mainSeconds / wall;
        state.counters["main_builds"] = static_cast<double>(folder.answers.load());
        // Without a single answer the division would have no valid divisor, hence the 0.
        state.counters["main_ms_per_build"] =
            folder.answers > 0 ? 1000.0 * folder.mainSeconds / static_cast<double>(folder.answers) : 0;
    }
    std::filesystem::remove(script);
}
BENCHMARK(BM_StatusJsonUnderLoad)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
