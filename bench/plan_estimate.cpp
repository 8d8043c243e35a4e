// Planning and estimating a whole folder happens again on every change of the settings, on the
// main thread: 10 000 files must fit well within one 60 Hz frame.
#include "engine/plan/Estimator.h"
#include "engine/plan/Planner.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

// One 60 Hz frame lasts about 16.7 ms, so fitting this many files into it leaves about 1.67 µs for
// each.
constexpr int fileCount = 10'000;

// Builds the same list on every call: the seed is fixed and std::mt19937 yields the same sequence
// everywhere. Each draw advances that one sequence, so adding, removing or reordering a draw
// changes all later files and makes new timings incomparable with old ones.
std::vector<MediaInfo> makeFiles() {
    std::mt19937 random(42);
    auto pick = [&](auto const& list) { return list[random() % list.size()]; };
    const std::vector<std::string> videoCodecs{"h264", "hevc", "mpeg2video", "av1", "vc1", "mpeg4"};
    const std::vector<std::pair<int, int>> sizes{
        {3840, 2160}, {1920, 1080}, {1920, 800}, {1280, 720}, {720, 576}};
    const std::vector<std::string> audioCodecs{"ac3", "eac3", "dts", "truehd", "aac", "flac", "pcm_s16le"};
    const std::vector<std::string> languages{"deu", "eng", "und", "fra", "jpn"};
    const std::vector<std::string> subtitleCodecs{"subrip", "ass", "hdmv_pgs_subtitle", "mov_text",
                                                  "dvd_subtitle"};
    const std::vector<int> channels{1, 2, 6, 8};

    std::vector<MediaInfo> files;
    files.reserve(fileCount);
    for (int n = 0; n < fileCount; ++n) {
        MediaInfo info;
        // Name and format name follow the same test on n, so they agree: file 3 is an .mp4, files
        // 4 and 5 are .mkv.
        info.url = "/Filme/Sammlung/Folge " + std::to_string(n) + (n % 3 ? ".mkv" : ".mp4");
        info.formatName = n % 3 ? "matroska,webm" : "mov,mp4,m4a,3gp,3g2,mj2";
        info.duration = 600 + static_cast<double>(random() % 7200);
        info.fileSize = 200'000'000 + static_cast<std::int64_t>(random() % 8'000'000'000LL);
        // Files 0, 50, 100 and so on get no video stream, 200 of the 10 000, so the case without a
        // picture is measured too.
        if (n % 50 != 0) {
            VideoStreamInfo v;
            v.codec = pick(videoCodecs);
            std::tie(v.width, v.height) = pick(sizes);
            v.fps = n % 4 ? 23.976 : 25;
            if (n % 7 == 0) {
                v.fieldOrder = "tt";
            }
            // Only these files state a video bitrate; the others keep the default of
            // VideoStreamInfo.
            if (n % 5 == 0) {
                v.bitrate = 1'000'000 + static_cast<std::int64_t>(random() % 30'000'000);
            }
            if (n % 11 == 0) {
                v.colorTransfer = "smpte2084";
            }
            info.video = v;
        }
        // One counter numbers audio, subtitles and attachments in turn, so no two share an index.
        // With two audio tracks and one subtitle, audio gets 1 and 2, the subtitle 3 and the
        // attachments 4 and 5. It starts at 1 even in a file without video.
        int index = 1;
        const int audioCount = 1 + static_cast<int>(random() % 4);
        for (int a = 0; a < audioCount; ++a) {
            AudioStreamInfo stream;
            stream.index = index++;
            stream.codec = pick(audioCodecs);
            stream.channels = pick(channels);
            stream.language = pick(languages);
            stream.isDefault = a == 0;
            // Only a fourth track is marked as commentary. The title below is drawn independently
            // of this mark, so titled tracks without it occur as well.
            stream.isCommentary = a == 3;
            if (random() % 2) {
                stream.title = "Kommentar der Regisseurin";
            }
            info.audio.push_back(stream);
        }
        const int subtitleCount = static_cast<int>(random() % 4);
        for (int s = 0; s < subtitleCount; ++s) {
            SubtitleStreamInfo stream;
            stream.index = index++;
            stream.codec = pick(subtitleCodecs);
            stream.language = pick(languages);
            info.subtitles.push_back(stream);
        }
        if (n % 9 == 0) {
            // After the loops index is the next free number, so it can be used here without
            // counting up.
            info.attachmentIndexes = {index, index + 1};
        }
        files.push_back(std::move(info));
    }
    return files;
}

// Shared by the three benchmarks, so the separate halves work under the same settings as the
// whole.
ConversionSettings benchSettings() {
    ConversionSettings settings;
    settings.audioLanguages = {"deu", "eng"};
    settings.unknownAudio = UnknownAudioPolicy::keepDefault;
    settings.resolution = TargetResolution::p1080;
    return settings;
}

// Files, settings and sample are made before the loop, where the clock is not yet running; only
// planning and estimating are timed.
void planAndEstimateFolder(benchmark::State& state) {
    const std::vector<MediaInfo> files = makeFiles();
    const ConversionSettings settings = benchSettings();
    SampleResult sample;
    sample.videoBitrate = 2'500'000;
    sample.megapixelsPerSecond = 40;
    sample.vmafMean = 95.1;
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Plan plan = Planner::plan(files[i], settings);
            // Every tenth file, 1 000 in all, is estimated with a sample and the rest with none,
            // so both cases count in the time.
            const SizeEstimate estimate =
                Estimator::estimate(files[i], plan, settings, i % 10 == 0 ? &sample : nullptr, 1.1, 0.9);
            total += estimate.total();
        }
        // Using the sum keeps the compiler from dropping the estimates as unused.
        benchmark::DoNotOptimize(total);
    }
    // Reports files per second: 3 iterations count as 30 000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(planAndEstimateFolder)->Unit(benchmark::kMillisecond);

// The two halves on their own, to see where the time goes.
void planFolder(benchmark::State& state) {
    const std::vector<MediaInfo> files = makeFiles();
    const ConversionSettings settings = benchSettings();
    for (auto _ : state) {
        for (const MediaInfo& info : files) {
            benchmark::DoNotOptimize(Planner::plan(info, settings));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(planFolder)->Unit(benchmark::kMillisecond);

// Plans are made ahead, outside the timed loop, and plans[i] must belong to files[i]. No file has
// a sample here, unlike in planAndEstimateFolder, so the two halves need not add up to its time.
void estimateFolder(benchmark::State& state) {
    const std::vector<MediaInfo> files = makeFiles();
    const ConversionSettings settings = benchSettings();
    std::vector<Plan> plans;
    for (const MediaInfo& info : files) {
        plans.push_back(Planner::plan(info, settings));
    }
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            total += Estimator::estimate(files[i], plans[i], settings, nullptr, 1.1, 0.9).total();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(estimateFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
