// What a sharper estimate costs: the wall time of one sample measurement of a 60 s clip (the search as
// it runs without VMAF) against converting the whole clip with the same settings. The "ratio" counter
// is search time / conversion time.
#include "bench/BenchSupport.h"
#include "engine/convert/FFmpegRunner.h"
#include "engine/plan/CommandBuilder.h"
#include "engine/plan/Planner.h"
#include "engine/sample/SamplerSearch.h"
#include "engine/tools/Prober.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/tools/Tools.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using bench::secondsSince;
using bench::WorkFolder;

// Declaring the work folder first means it is removed last, on the early returns too.
// SkipWithError only marks the benchmark as failed and does not leave the function, so each call
// needs its own return.
void searchVersusConversion(benchmark::State& state, VideoCodecChoice codec) {
    const WorkFolder work;
    Tools tools = Tools::locate();
    tools.hasVMAF = false; // one measurement pass, as on this machine
    if (!tools.supports(codec)) {
        state.SkipWithError("ffmpeg cannot encode this codec");
        return;
    }
    // Noise keeps the encoders from coasting on a synthetic picture.
    const fs::path clip = work.path() / "clip.mkv";
    // Makes 60 s at 25 frames per second, 1 500 frames, before any timing starts.
    const auto made = ProcessRunner::run(
        tools.ffmpeg, {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=320x180:rate=25:duration=60,noise=alls=12:allf=t", "-c:v", "libx264",
                       "-preset", "ultrafast", "-crf", "16", "-pix_fmt", "yuv420p", clip.string()});
    if (made.status != 0) {
        state.SkipWithError(("cannot make the clip: " + made.stderrText()).c_str());
        return;
    }
    ConversionSettings settings;
    settings.codec = codec;
    const MediaInfo info = Prober::probe(clip, tools.ffprobe);
    const Plan plan = Planner::plan(info, settings);
    // Without a video encode in the plan, the conversion time would be no measure to hold the
    // search against.
    if (!plan.video.isEncode()) {
        state.SkipWithError("the plan does not encode the clip");
        return;
    }

    // These outlive the loop for the counters below; with more than one iteration they would hold
    // the last one's times.
    double searchSeconds = 0;
    double conversionSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const SampleResult result =
            Sampler::search(info, plan, settings, tools, work.path() / "samples", {}, {});
        benchmark::DoNotOptimize(result);
        searchSeconds = secondsSince(start);
        // Only the search becomes the benchmark's reported time; the conversion shows up in the
        // counters alone.
        state.SetIterationTime(searchSeconds);

        const fs::path output = work.path() / "converted.mkv";
        // Built before the clock is restarted, so putting the arguments together does not count as
        // conversion time.
        FFmpegRunner runner(tools.ffmpeg,
                            CommandBuilder::arguments(info, plan, settings, output, std::nullopt, false), {},
                            {{"SVT_LOG", "1"}});
        start = std::chrono::steady_clock::now();
        const int status = runner.run();
        conversionSeconds = secondsSince(start);
        if (status != 0) {
            state.SkipWithError(("conversion failed: " + runner.errorTail()).c_str());
            return;
        }
        // Each iteration starts without an output file from the one before.
        fs::remove(output);
    }
    state.counters["search_s"] = searchSeconds;
    state.counters["convert_s"] = conversionSeconds;
    // A search of 6 s against a conversion of 24 s gives 0.25; above 1 the search took longer than
    // converting the clip.
    state.counters["ratio"] = searchSeconds / conversionSeconds;
}

} // namespace

// UseManualTime makes the library take the time set in the loop. One iteration is enough to ask
// for, since each one runs a search and a whole conversion.
BENCHMARK_CAPTURE(searchVersusConversion, hevc, VideoCodecChoice::hevcX265)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(searchVersusConversion, av1, VideoCodecChoice::av1SVT)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
