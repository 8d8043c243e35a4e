// A settings change on a folder of 10 000 analysed files: every file is planned and estimated again
// and the observers are told.
#include "model/AppModel.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Everything follows from the number, so two calls with the same number give equal results and no
// file has to exist. Film 41 is "Staffel 1/Folge 41.mkv", h264, 2741 seconds long.
MediaInfo film(int i) {
    MediaInfo info;
    info.url =
        fs::path("/Filme") / ("Staffel " + std::to_string(i % 40)) / ("Folge " + std::to_string(i) + ".mkv");
    info.fileSize = 1'500'000'000 + i;
    info.duration = 2700 + i % 600;
    info.formatName = "matroska,webm";
    VideoStreamInfo video;
    video.codec = i % 3 == 0 ? "hevc" : "h264";
    video.width = 1920;
    video.height = 1080;
    video.fps = 25;
    info.video = video;
    for (const char* language : {"deu", "eng"}) {
        AudioStreamInfo audio;
        // Taken before the push, the size gives 1 for "deu" and 2 for "eng"; the subtitle below
        // continues with 3.
        audio.index = static_cast<int>(info.audio.size()) + 1;
        audio.codec = "ac3";
        audio.channels = 6;
        audio.language = language;
        audio.bitrate = 448000;
        info.audio.push_back(audio);
    }
    SubtitleStreamInfo subtitle;
    subtitle.index = 3;
    subtitle.codec = "subrip";
    info.subtitles.push_back(subtitle);
    return info;
}

void SettingsChange(benchmark::State& state) {
    platform::FakeClock clock;
    platform::ManualMainQueue queue(clock);
    platform::MemorySettingsStore store;
    AppServices services;
    services.mainQueue = &queue;
    services.clock = &clock;
    services.standardStore = &store;
    services.openStore = nullptr;
    // The analysis results are filled in by hand, so no tools are needed. The exception ends the
    // lookup at once, and the wait below relies on the error it leaves in the model.
    services.locateTools = [](std::stop_token) -> Tools { throw std::runtime_error("nicht gebraucht"); };
    AppModel model(std::move(services));
    queue.runUntil([&] { return model.toolError().has_value(); });
    model.setRootURL(fs::path("/Filme"));
    std::vector<MutableFileItemPtr> items;
    const int files = static_cast<int>(state.range(0));
    for (int i = 0; i < files; ++i) {
        auto item = std::make_shared<FileItem>(film(i).url, "/Filme");
        item->setInfo(film(i));
        items.push_back(item);
    }
    model.setItems(items);
    // A first pass before the loop, so that the iterations measure a change to an already computed
    // folder and not the first computation.
    model.recompute();
    std::size_t notifications = 0;
    // One observer on the model and one on each item feed the same counter, so delivering the
    // notices is part of the measured time.
    auto counting = model.subscribe([&](AppModel::Field) { ++notifications; });
    std::vector<Subscription> rows;
    for (const auto& item : items) {
        rows.push_back(item->subscribe([&](FileItem::Field) { ++notifications; }));
    }
    bool high = true;
    for (auto _ : state) {
        // The level alternates between maximal and high. Setting the same one twice would leave
        // the second round with nothing changed.
        model.updateSettings(
            [&](ConversionSettings& s) { s.quality = high ? QualityLevel::maximal : QualityLevel::high; });
        high = !high;
    }
    // The average per settings change, with the notices of the model and of the items added
    // together.
    state.counters["notifications"] =
        static_cast<double>(notifications) / static_cast<double>(state.iterations());
}
BENCHMARK(SettingsChange)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
