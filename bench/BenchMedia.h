#pragma once

#include "engine/media/MediaInfo.h"
#include "model/FileItem.h"

#include <ctime>
#include <fmt/format.h>
#include <memory>
#include <vector>

// What the benchmarks of a large folder share: an episode of a series as the prober would report it,
// and the CPU time of the calling thread.

inline MediaInfo episode(int n) {
    MediaInfo info;
    info.url = fmt::format("/Serien/Staffel {}/Die.Serie.S{:02}E{:02}.German.1080p.WEB.x264.mkv", n / 100, n / 100,
                           n % 100);
    info.fileSize = 1'500'000'000 + n * 1000LL;
    info.duration = 2400 + n % 600;
    info.formatName = "matroska,webm";
    VideoStreamInfo video;
    video.codec = "h264";
    video.width = 1920;
    video.height = 1080;
    video.fps = 25;
    video.pixFmt = "yuv420p";
    video.bitrate = 6'000'000;
    info.video = video;
    AudioStreamInfo audio;
    audio.index = 1;
    audio.codec = "ac3";
    audio.channels = 6;
    audio.language = "deu";
    audio.bitrate = 448000;
    audio.sampleRate = 48000;
    info.audio.push_back(audio);
    return info;
}

// The records of `count` analysed episodes below "/Serien".
inline std::vector<MutableFileItemPtr> episodeItems(int count) {
    std::vector<MutableFileItemPtr> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        auto item = std::make_shared<FileItem>(episode(n).url, "/Serien");
        item->setInfo(episode(n));
        items.push_back(item);
    }
    return items;
}

// Thread CPU time: how long the main thread itself worked.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
