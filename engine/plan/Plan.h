#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/plan/SharedStream.h"
#include "engine/plan/SharedText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a conversion does with the video stream of a file. Two actions are equal when their kind
// and their reason are equal.
struct VideoAction {
    enum class Kind { copy, encode, none };

    Kind kind = Kind::none;
    std::string reason; // German reason text; only a copy has one

    static VideoAction copy(std::string reason) { return {Kind::copy, std::move(reason)}; }
    static VideoAction encode() { return {Kind::encode, {}}; }
    static VideoAction none() { return {Kind::none, {}}; }

    bool isCopy() const { return kind == Kind::copy; }
    bool isEncode() const { return kind == Kind::encode; }
    bool isNone() const { return kind == Kind::none; }

    bool operator==(const VideoAction&) const = default;
};

enum class StreamAction { keep, convert, drop };

struct AudioDecision {
    SharedStream<AudioStreamInfo> stream;
    StreamAction action = StreamAction::keep;
    SharedText reason;
    int targetBitrate = 0;             // E-AC3 bit/s of a conversion; 0 for keep and drop
    std::optional<int> targetChannels; // only when a conversion reduces the channels

    int id() const { return stream->index; }
    // Bit/s this stream adds to the output.
    double outputBitrate() const;

    bool operator==(const AudioDecision&) const = default;
};

struct SubtitleDecision {
    SharedStream<SubtitleStreamInfo> stream;
    StreamAction action = StreamAction::keep;
    SharedText reason;
    std::optional<std::string_view> targetCodec; // "mov_text" or "srt" for a conversion

    int id() const { return stream->index; }

    bool operator==(const SubtitleDecision&) const = default;
};

// The decision for one file: what happens to each of its streams. Made by the planner.
struct Plan {
    // Also used by the quality comparison, so that reference and encode are deinterlaced alike.
    static constexpr std::string_view deinterlaceFilter =
        "bwdif=mode=send_frame:parity=auto:deint=interlaced";

    VideoAction video;
    int outputWidth = 0; // the source width for a copy, 0 without video
    int outputHeight = 0;
    bool deinterlace = false;
    std::vector<AudioDecision> audio;        // one per audio stream, in stream order
    std::vector<SubtitleDecision> subtitles; // one per subtitle stream, in stream order
    std::vector<int> attachments;            // stream indexes of the attachments carried over
    std::vector<std::string> notes;          // German notes: video notes first, then the audio note
    bool isNoop = false;                     // converting would change nothing
    bool scales = false;                     // the output size differs from the source size
    int qualityValue = 0;                    // CRF of the encode

    // Decisions that keep or convert their stream, in plan order (= output order).
    std::vector<AudioDecision> keptAudio() const;
    std::vector<SubtitleDecision> keptSubtitles() const;
    // ffmpeg video filters, deinterlacing first, then scaling; empty when neither applies.
    std::vector<std::string> videoFilters() const;

    bool operator==(const Plan&) const = default;
};
