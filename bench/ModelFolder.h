#pragma once

// A large analysed folder for the model's benchmarks: a started model over `count` files in `folders`
// folders, every tenth one sampled, re-planned, its changes delivered and its table built.
#include "bench/HeadlessServices.h"
#include "model/AppModel.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace benchfolder {

// File n of a folder tree of `folders` folders.
inline MediaInfo movie(int n, int folders = 100) {
    MediaInfo info;
    info.url = "/Filme/Serie " + std::to_string(n % folders) + "/Folge " + std::to_string(n) + ".mkv";
    info.fileSize = 1'500'000'000 + n * 1000LL;
    info.duration = 2400 + n % 600;
    info.formatName = "matroska,webm";
    VideoStreamInfo video;
    video.codec = n % 3 == 0 ? "hevc" : "h264";
    video.width = 1920;
    video.height = 1080;
    video.fps = 25;
    video.pixFmt = "yuv420p";
    video.bitrate = 6'000'000 + n % 1000;
    info.video = video;
    const char* languages[] = {"deu", "eng", "fra"};
    for (int a = 0; a < 3; ++a) {
        AudioStreamInfo audio;
        audio.index = 1 + a;
        audio.codec = a == 0 ? "dts" : "ac3";
        audio.channels = 6;
        audio.language = languages[a];
        audio.bitrate = 640000;
        audio.sampleRate = 48000;
        audio.title = std::string("Tonspur ") + languages[a];
        info.audio.push_back(audio);
    }
    for (int s = 0; s < 2; ++s) {
        SubtitleStreamInfo subtitle;
        subtitle.index = 4 + s;
        subtitle.codec = "subrip";
        subtitle.language = languages[s];
        info.subtitles.push_back(subtitle);
    }
    return info;
}

// The analysed record of file n; every tenth one carries a sample under the settings' `videoKey`.
inline MutableFileItemPtr movieRecord(int n, int folders, const std::string& videoKey) {
    MediaInfo info = movie(n, folders);
    auto item = std::make_shared<FileItem>(info.url, "/Filme");
    item->setInfo(std::move(info));
    if (n % 10 == 0) {
        SampleResult sample;
        sample.videoBitrate = 2'500'000;
        sample.heuristicBitrate = 2'800'000;
        sample.megapixelsPerSecond = 40;
        sample.qualityValue = 22;
        sample.measuredSeconds = 60;
        item->setSample(videoKey, sample);
    }
    return item;
}

// A started model over `count` analysed files in `folders` folders, every tenth one sampled.
struct Folder {
    platform::FakeClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemorySettingsStore store;
    std::unique_ptr<AppModel> model;

    // With `deliver`, the changes are delivered and the table built, as the window would have it.
    explicit Folder(int count, int folders = 100, bool deliver = true) {
        AppServices services = headlessServices(queue, clock, store);
        model = std::make_unique<AppModel>(std::move(services));
        queue.runUntil([&] { return model->tools().has_value(); });
        model->setRootURL(std::filesystem::path("/Filme"));
        const std::string key = model->settings().videoKey();
        std::vector<MutableFileItemPtr> items;
        items.reserve(count);
        for (int n = 0; n < count; ++n) {
            items.push_back(movieRecord(n, folders, key));
        }
        model->setItems(std::move(items));
        model->recompute();
        if (deliver) {
            queue.runReady();
        }
    }
};

} // namespace benchfolder
