// The status server under load: "/status.json" for a folder of 10 000 files during a conversion
// run, fetched by wrk from a second process over loopback with 50 connections. Reports requests per
// second, the 95th-percentile latency and the share of the main thread's time that the answers
// took; and, on its own, what building one document costs the main thread.
// Then many clients at once (200 and 1 000 wrk connections for 10 s on a folder of 5 000 files)
// while a polite client starts a request every 200 ms, each with the page's 5 s to be answered: the
// process's resident memory before, at its peak and after, and how many polite requests were answered.
#include "bench/StatusServerBench.h"
#include "platform/ChildProcess.h"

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

#include <thread>

namespace {

using namespace std::chrono_literals;
using bench::ConvertingFolder;
using bench::politeRequest;
using bench::residentMB;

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

// `range(0)` wrk connections for 10 s on a folder of 5 000 files; meanwhile a polite client asks
// every 200 ms and the resident memory is sampled every 20 ms.
void BM_ManyClients(benchmark::State& state) {
    const std::filesystem::path wrk = "/usr/bin/wrk";
    if (!std::filesystem::exists(wrk)) {
        state.SkipWithError("wrk fehlt");
        return;
    }
    const int connections = static_cast<int>(state.range(0));
    ConvertingFolder folder(5000);
    for (auto _ : state) {
        // One answer first, so that what every answer needs once is already there.
        auto warm = std::async(std::launch::async, [&] { return politeRequest(folder.port(), 5000ms); });
        folder.queue.runUntil([&] { return warm.wait_for(0s) == std::future_status::ready; }, 60000ms);
        warm.get();
        const double before = residentMB();
        std::atomic<double> peak{before};
        std::atomic<bool> loadDone{false};
        std::atomic<bool> sampling{true};
        std::atomic<int> politeOk{0};
        std::atomic<int> politeFailed{0};
        // A server whose memory runs away would take the machine with it: the load stops early then.
        constexpr double kGiveUpAboveMB = 1500;
        std::atomic<bool> gaveUp{false};
        platform::ChildProcess child({wrk,
                                      {"-t", "4", "-c", std::to_string(connections), "-d", "10s", "--timeout", "5s",
                                       fmt::format("http://127.0.0.1:{}/status.json", folder.port())}});
        std::thread sampler([&] {
            while (sampling) {
                const double now = residentMB();
                if (now > peak) {
                    peak = now;
                }
                if (now - before > kGiveUpAboveMB && !gaveUp.exchange(true)) {
                    child.terminate();
                }
                std::this_thread::sleep_for(20ms);
            }
        });
        // A request starts every 200 ms, whether or not the one before has been answered.
        std::atomic<double> politeSlowest{0};
        std::thread polite([&] {
            std::vector<std::future<void>> requests;
            auto next = std::chrono::steady_clock::now();
            while (!loadDone) {
                requests.push_back(std::async(std::launch::async, [&] {
                    const auto start = std::chrono::steady_clock::now();
                    // From another address, as a phone beside the loaded computer.
                    (politeRequest(folder.port(), 5000ms, "127.0.0.2") ? politeOk : politeFailed)++;
                    const double took = bench::secondsSince(start);
                    if (took > politeSlowest) {
                        politeSlowest = took;
                    }
                }));
                next += 200ms;
                std::this_thread::sleep_until(next);
            }
            requests.clear();
        });
        auto waited = std::async(std::launch::async, [&] {
            child.wait();
            loadDone = true;
            return child.takeStdout();
        });
        folder.queue.runUntil([&] { return waited.wait_for(0s) == std::future_status::ready; }, 120000ms);
        const std::string text = waited.get();
        // The polite client's last request may still wait for the main queue.
        auto politeDone = std::async(std::launch::async, [&] { polite.join(); });
        folder.queue.runUntil([&] { return politeDone.wait_for(0s) == std::future_status::ready; }, 60000ms);
        politeDone.get();
        // Lingering connections end within the server's drain time.
        const auto settle = std::chrono::steady_clock::now() + 3s;
        folder.queue.runUntil([&] { return std::chrono::steady_clock::now() >= settle; }, 10000ms);
        sampling = false;
        sampler.join();
        const double after = residentMB();
        const std::size_t at = text.find("Requests/sec:");
        state.counters["wrk_requests_per_s"] = at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 13);
        state.counters["rss_before_mb"] = before;
        state.counters["rss_peak_mb"] = peak.load();
        state.counters["rss_after_mb"] = after;
        state.counters["rss_growth_mb"] = after - before;
        state.counters["polite_ok"] = politeOk.load();
        state.counters["polite_failed"] = politeFailed.load();
        state.counters["polite_ok_pct"] = 100.0 * politeOk / std::max(1, politeOk + politeFailed);
        state.counters["polite_slowest_s"] = politeSlowest.load();
        state.counters["gave_up"] = gaveUp ? 1 : 0;
    }
}
BENCHMARK(BM_ManyClients)->Arg(200)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
