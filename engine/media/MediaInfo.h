#pragma once

#include "engine/media/SharedPath.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One probed video file and its streams, as ffprobe reported them. Strings from ffprobe (codec
// names, profiles, field order, colour names, pixel formats) are kept exactly; every comparison
// below is exact and case-sensitive. The derived values are recomputed on every call.

struct VideoStreamInfo {
    int index = 0; // as "-map 0:<index>" addresses it
    std::string codec;
    std::optional<std::string> profile;
    int width = 0;
    int height = 0;
    double fps = 0; // frames per second; 0 when unknown
    std::optional<std::string> pixFmt;
    int bitDepth = 8;
    std::optional<std::string> fieldOrder;
    std::optional<std::string> colorTransfer;
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> colorSpace;
    std::optional<std::int64_t> bitrate; // bit/s, only when the file states one
    std::optional<double> duration;      // where it ends, s from the file's start; only when it says
    bool isDolbyVision = false;

    bool operator==(const VideoStreamInfo&) const = default;

    bool isHDR() const;          // PQ or HLG transfer
    bool isInterlaced() const;   // field order tt, bb, tb or bt
    bool isModern() const;       // hevc, av1, vp9
    double effectiveFps() const; // fps when above 1 (and finite), else 25
    std::string codecDisplay() const;
    std::string resolutionClass() const; // "2160p" ... "576p", else "<height>p"
};

struct AudioStreamInfo {
    int index = 0;
    std::string codec;
    std::optional<std::string> profile; // for DTS the variant ("DTS-HD MA" ...)
    int channels = 0;
    std::string language = "und"; // normalised three-letter code
    std::optional<std::string> title;
    std::optional<std::int64_t> bitrate; // bit/s
    std::optional<int> sampleRate;       // Hz
    std::optional<double> duration;      // where it ends, s from the file's start; only when it says
    bool isDefault = false;
    bool isForced = false;
    bool isCommentary = false;

    bool operator==(const AudioStreamInfo&) const = default;

    int id() const { return index; }
    // The stated bitrate, or a typical one for the codec and channel count (bit/s).
    double effectiveBitrate() const;
    bool isLossless() const;
    std::string codecDisplay() const;
    std::string channelsDisplay() const; // "Mono", "Stereo", "5.1", "7.1", "<n> Kanäle"
};

struct SubtitleStreamInfo {
    int index = 0;
    std::string codec;
    std::string language = "und";
    std::optional<std::string> title;
    bool isForced = false;
    bool isDefault = false;
    std::optional<std::int64_t> byteSize; // from the file's statistics tags

    bool operator==(const SubtitleStreamInfo&) const = default;

    int id() const { return index; }
    bool isText() const; // text-based rather than bitmap subtitles
    std::string codecDisplay() const;
    // The stream's size in bytes, estimated when the file does not state it.
    double estimatedBytes(double duration) const;
};

struct MediaInfo {
    SharedPath url;
    std::int64_t fileSize = 0; // bytes on disk at probe time
    std::chrono::system_clock::time_point modified{};
    double duration = 0;    // seconds, of the whole container; 0 when nothing states it
    std::string formatName; // may list several names separated by commas
    std::optional<VideoStreamInfo> video;
    std::vector<AudioStreamInfo> audio;
    std::vector<SubtitleStreamInfo> subtitles;
    std::vector<int> attachmentIndexes;

    bool isMatroska() const;
    // The video stream's stated bitrate, or what is left of the file's mean bitrate once audio and
    // subtitles are taken out (bit/s; 0 without a usable duration).
    double videoBitrate() const;
};

template <> struct std::hash<VideoStreamInfo> {
    std::size_t operator()(const VideoStreamInfo& v) const noexcept;
};
template <> struct std::hash<AudioStreamInfo> {
    std::size_t operator()(const AudioStreamInfo& a) const noexcept;
};
template <> struct std::hash<SubtitleStreamInfo> {
    std::size_t operator()(const SubtitleStreamInfo& s) const noexcept;
};
