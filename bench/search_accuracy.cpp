// How well the quality search predicts, and what it costs: for generated 1280x720 contents of
// different difficulty, the search's chosen quality value and predicted VMAF and bitrate against the
// whole file converted at that value with the conversion's own arguments, and the search's time
// against the conversion's.
//
// Needs an ffmpeg with libvmaf: QUORRIN_VMAF_TOOLS names its folder (scripts/build-vmaf-ffmpeg.sh),
// else the usual tool search. QUORRIN_BENCH_SECONDS sets the length of each content (default 150).
// Every case runs once; its figures are the counters:
//   crf            chosen quality value          measurements   steps the search measured
//   vmaf_pred      the search's VMAF             vmaf_full      whole-file VMAF at that value
//   kbps_pred      the search's video bitrate    kbps_full      the whole file's video bitrate
//   rate_err_pct   (predicted − actual) / actual bitrate, in per cent
//   search_s       wall time of the search       convert_s      wall time of the whole encode
//   share_pct      search / (search + encode) for this length
//   share_45min_pct, share_2h_pct   the same extrapolated: the search's time scaled by the sample
//                  seconds per measurement at that length (segments are of fixed length), the
//                  encode's time by the duration.
#include "bench/BenchSupport.h"
#include "engine/convert/FFmpegRunner.h"
#include "engine/plan/CommandBuilder.h"
#include "engine/plan/Planner.h"
#include "engine/sample/SamplerSearch.h"
#include "engine/tools/Prober.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/tools/Tools.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;
using bench::secondsSince;
using bench::WorkFolder;

WorkFolder& work() {
    static WorkFolder folder;
    return folder;
}

double contentSeconds() {
    const char* text = std::getenv("QUORRIN_BENCH_SECONDS");
    double seconds = 150;
    if (text != nullptr) {
        const std::string_view view(text);
        std::from_chars(view.data(), view.data() + view.size(), seconds);
    }
    return seconds;
}

const Tools& tools() {
    static const Tools found = [] {
        if (const char* folder = std::getenv("QUORRIN_VMAF_TOOLS"); folder != nullptr && *folder != '\0') {
            Tools::setSearchFolders({folder});
        }
        return Tools::locate();
    }();
    return found;
}

// The lavfi graphs of the contents, each `seconds` long at 1280x720 and 25 frames per second.
std::string contentGraph(const std::string& content, double seconds) {
    const std::string d = fmt::format("{:.3f}", seconds);
    if (content == "noisy") { // fine detail that changes every frame: hard
        return fmt::format("testsrc2=size=1280x720:rate=25:duration={},noise=alls=10:allf=t", d);
    }
    if (content == "mandelbrot") { // a zoom into ever finer structure
        return fmt::format("mandelbrot=size=1280x720:rate=25,trim=duration={}", d);
    }
    // A still picture with one moving box: easy.
    return fmt::format("smptehdbars=size=1280x720:rate=25:duration={}[bg];"
                       "testsrc2=size=320x180:rate=25:duration={}[fg];"
                       "[bg][fg]overlay=x='mod(t*60,960)':y=270:shortest=1",
                       d, d);
}

// The source of a content, encoded nearly lossless; made once per run.
const fs::path& source(const std::string& content) {
    static std::map<std::string, fs::path> made;
    if (auto found = made.find(content); found != made.end()) {
        return found->second;
    }
    const fs::path file = work().path() / (content + ".mkv");
    const auto output = ProcessRunner::run(
        tools().ffmpeg, {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                         contentGraph(content, contentSeconds()), "-c:v", "libx264", "-preset", "veryfast",
                         "-crf", "10", "-pix_fmt", "yuv420p", file.string()});
    if (output.status != 0) {
        throw std::runtime_error("cannot make the source: " + output.stderrText());
    }
    return made.emplace(content, file).first->second;
}

// The mean VMAF of a whole converted file against its source, compared as the search compares.
double wholeFileVmaf(const fs::path& converted, const fs::path& original) {
    const fs::path log = work().path() / "whole-vmaf.json";
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const auto output = ProcessRunner::run(
        tools().ffmpeg,
        {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", converted.string(), "-i", original.string(),
         "-lavfi",
         fmt::format("[0:v]format=yuv420p,setpts=PTS-STARTPTS[d];[1:v]format=yuv420p,setpts=PTS-STARTPTS[r];"
                     "[d][r]libvmaf=log_fmt=json:log_path={}:n_threads={}:n_subsample=1",
                     log.string(), threads),
         "-f", "null", "-"});
    if (output.status != 0) {
        throw std::runtime_error("whole-file VMAF failed: " + output.stderrText());
    }
    std::ifstream in(log);
    const auto document = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    fs::remove(log);
    return document.at("pooled_metrics").at("vmaf").at("mean").get<double>();
}

// Sample seconds of one measurement for a file of this length.
double sampleSeconds(double duration) {
    return Sampler::totalLength(duration);
}

void searchAccuracy(benchmark::State& state, const std::string& content, VideoCodecChoice codec) {
    try {
        if (!tools().hasVMAF) {
            state.SkipWithError("ffmpeg has no libvmaf: set QUORRIN_VMAF_TOOLS");
            return;
        }
        ConversionSettings settings; // the default quality level
        settings.codec = codec;
        const fs::path& original = source(content);
        const MediaInfo info = Prober::probe(original, tools().ffprobe);
        Plan plan = Planner::plan(info, settings);
        if (!plan.video.isEncode()) {
            state.SkipWithError("the plan does not encode the source");
            return;
        }
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            const SampleResult result =
                Sampler::search(info, plan, settings, tools(), work().path() / "samples", {}, {});
            const double searchSeconds = secondsSince(start);

            plan.qualityValue = result.qualityValue;
            const fs::path converted = work().path() / "converted.mkv";
            FFmpegRunner runner(
                tools().ffmpeg,
                CommandBuilder::arguments(info, plan, settings, converted, std::nullopt, false), {},
                {{"SVT_LOG", "1"}});
            start = std::chrono::steady_clock::now();
            const int status = runner.run();
            const double convertSeconds = secondsSince(start);
            if (status != 0) {
                state.SkipWithError(("conversion failed: " + runner.errorTail()).c_str());
                return;
            }
            state.SetIterationTime(searchSeconds + convertSeconds);

            const MediaInfo output = Prober::probe(converted, tools().ffprobe);
            const double actualBitrate = static_cast<double>(output.fileSize) * 8 / output.duration;
            const double vmafFull = wholeFileVmaf(converted, original);
            fs::remove(converted);

            const double duration = info.duration;
            auto share = [&](double length) {
                const double search = searchSeconds * sampleSeconds(length) / sampleSeconds(duration);
                const double encode = convertSeconds * length / duration;
                return 100 * search / (search + encode);
            };
            state.counters["crf"] = result.qualityValue;
            state.counters["measurements"] = static_cast<double>(result.steps.size());
            state.counters["vmaf_target"] = result.vmafTarget.value_or(0);
            state.counters["vmaf_pred"] = result.vmafMean.value_or(0);
            state.counters["vmaf_full"] = vmafFull;
            state.counters["kbps_pred"] = result.videoBitrate / 1000;
            state.counters["kbps_full"] = actualBitrate / 1000;
            state.counters["rate_err_pct"] = 100 * (result.videoBitrate - actualBitrate) / actualBitrate;
            state.counters["search_s"] = searchSeconds;
            state.counters["convert_s"] = convertSeconds;
            state.counters["share_pct"] = share(duration);
            state.counters["share_45min_pct"] = share(45 * 60);
            state.counters["share_2h_pct"] = share(2 * 3600);
            std::string steps;
            for (const auto& step : result.steps) {
                steps +=
                    fmt::format("{}{}→{:.2f}", steps.empty() ? "" : ", ", step.value, step.vmaf.value_or(0));
            }
            state.SetLabel(fmt::format("{} s, steps {}", duration, steps));
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

} // namespace

#define QUORRIN_ACCURACY_CASE(name, content, codec)                                                          \
    BENCHMARK_CAPTURE(searchAccuracy, name, content, codec)                                                  \
        ->Iterations(1)                                                                                      \
        ->UseManualTime()                                                                                    \
        ->Unit(benchmark::kSecond)

QUORRIN_ACCURACY_CASE(hevc_noisy, "noisy", VideoCodecChoice::hevcX265);
QUORRIN_ACCURACY_CASE(hevc_mandelbrot, "mandelbrot", VideoCodecChoice::hevcX265);
QUORRIN_ACCURACY_CASE(hevc_still, "still", VideoCodecChoice::hevcX265);
QUORRIN_ACCURACY_CASE(av1_mandelbrot, "mandelbrot", VideoCodecChoice::av1SVT);

BENCHMARK_MAIN();
