/*
 * Builds filled-in media records so that tests need no probe run. The stream builders each return
 * one track with the members a table test varies, and file wraps a video track, or none, in a
 * container record. Members not set here keep their defaults; audio and subtitle tracks are added
 * to the returned record by the caller.
 */
#pragma once

#include "engine/media/MediaInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Compact builders for hand-made probe results in table tests.
namespace builders {

inline VideoStreamInfo video(std::string codec, int width, int height,
                             std::optional<std::int64_t> bitrate = {}, double fps = 25) {
    VideoStreamInfo v;
    // Audio and subtitle indexes passed by a caller start at 1 if they are to differ from this
    // one.
    v.index = 0;
    v.codec = std::move(codec);
    v.width = width;
    v.height = height;
    v.fps = fps;
    v.bitrate = bitrate;
    return v;
}

inline AudioStreamInfo audio(int index, std::string codec, int channels, std::string language,
                             bool isDefault = false, bool isCommentary = false) {
    AudioStreamInfo a;
    a.index = index;
    a.codec = std::move(codec);
    a.channels = channels;
    a.language = std::move(language);
    a.isDefault = isDefault;
    a.isCommentary = isCommentary;
    return a;
}

inline SubtitleStreamInfo subtitle(int index, std::string codec, bool isForced = false) {
    SubtitleStreamInfo s;
    s.index = index;
    s.codec = std::move(codec);
    // Fixed, so a test about another language sets the member afterwards.
    s.language = "deu";
    s.isForced = isForced;
    return s;
}

// A Matroska file of one hour with the given video.
inline MediaInfo file(std::optional<VideoStreamInfo> v, std::string name = "/videos/film.mkv") {
    MediaInfo info;
    info.url = std::move(name);
    info.fileSize = 2'000'000'000;
    info.duration = 3600;
    info.formatName = "matroska,webm";
    info.video = std::move(v);
    return info;
}

} // namespace builders
