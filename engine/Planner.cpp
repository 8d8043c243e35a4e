/*
 * Decides for each stream of a media file whether it is copied, converted or dropped, and whether
 * the file needs any work at all. plan() settles the video first, weighing the source bitrate
 * against a heuristic prediction, then picks the audio streams by language and gives each one an
 * action and a reason. Subtitles follow from the container alone, and attachments from the
 * subtitles that stay. The no-op check comes last because it reads all of these results. Nothing
 * is kept between calls: everything travels through the arguments and the returned Plan.
 */
#include "engine/Planner.h"

#include "engine/HeuristicBitrate.h"
#include "engine/Language.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

namespace Planner {
namespace {

// Audio codecs that MP4 carries.
constexpr std::array<std::string_view, 7> mp4AudioCodecs{"aac", "ac3", "eac3", "mp3", "alac", "opus", "flac"};
// Subtitle codecs that Matroska carries.
constexpr std::array<std::string_view, 8> mkvSubtitleCodecs{
    "subrip", "srt", "ass", "ssa", "hdmv_pgs_subtitle", "dvd_subtitle", "dvb_subtitle", "webvtt"};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The video's share of a Plan, which plan() moves over field by field. Width and height are those
// of the output picture.
struct VideoPart {
    VideoAction action;
    int width = 0;
    int height = 0;
    bool scales = false;
    bool deinterlace = false;
    std::vector<std::string> notes;
};

// A copied stream can't be filtered, so it keeps the source size and has neither scaling nor
// deinterlacing.
VideoPart copied(const VideoStreamInfo& video, std::string reason) {
    return {VideoAction::copy(std::move(reason)), video.width, video.height, false, false, {}};
}

VideoPart planVideo(const MediaInfo& info, const ConversionSettings& settings,
                    const std::optional<std::string>& videoUnchanged) {
    if (!info.video) {
        return {VideoAction::none(), 0, 0, false, false, {}};
    }
    const VideoStreamInfo& video = *info.video;
    const FrameSize target = targetSize(video, settings.resolution);
    const bool scales = target.width != video.width || target.height != video.height;
    const bool needsProcessing = scales || video.isInterlaced();

    auto encoded = [&] {
        VideoPart part{VideoAction::encode(), target.width, target.height, scales, video.isInterlaced(), {}};
        // 10-bit 4:2:0 output needs even sides; both encoders refuse an odd picture.
        if (part.width % 2 != 0 || part.height % 2 != 0) {
            // Both sides are cut to the next lower even number, but never below 2: 853x480 becomes
            // 852x480. Setting scales is what makes Plan::videoFilters() emit the scale filter;
            // without it the encoder would still get the odd picture.
            part.width = std::max(part.width - part.width % 2, 2);
            part.height = std::max(part.height - part.height % 2, 2);
            part.scales = true;
        }
        if (video.isInterlaced()) {
            part.notes.emplace_back("Video ist im Zeilensprungverfahren (interlaced) und wird dabei sauber "
                                    "in Vollbilder umgewandelt.");
        }
        if (video.isDolbyVision) {
            part.notes.emplace_back("Dolby Vision geht beim Neukodieren verloren (HDR10 bleibt).");
        }
        return part;
    };

    // The order of these checks is the precedence: keeping the video beats a smaller target
    // resolution and interlacing, and those two beat the caller's reason in videoUnchanged,
    // because a copy could not carry them out.
    if (settings.codec == VideoCodecChoice::keepVideo) {
        return copied(video, "Video bleibt unverändert");
    }
    if (needsProcessing) {
        return encoded();
    }
    if (videoUnchanged) {
        return copied(video, *videoUnchanged);
    }
    const double source = info.videoBitrate();
    // Without a usable source bitrate (zero, negative or NaN) there is nothing to compare the
    // prediction with, so the file is encoded.
    if (!(source > 0)) {
        return encoded();
    }
    const double predicted = Estimator::heuristicVideoBitrate(info, target.width, target.height, settings);
    const auto output = outputCodec(settings.codec);
    if (output && video.codec == *output) {
        // A source already in the output codec is encoded again only if the prediction is below 75
        // % of its bitrate: at 4 Mbit/s, a prediction of 3 Mbit/s or more leaves it alone.
        if (source * 0.75 <= predicted) {
            return copied(video,
                          "bereits " + video.codecDisplay() + " in passender Qualität – bleibt unverändert");
        }
        return encoded();
    }
    // For another codec a predicted saving of more than 10 % is enough: a 10 Mbit/s source is
    // copied at a prediction of 9.2 Mbit/s and encoded at 8.9.
    if (source * 0.9 <= predicted) {
        return copied(video, "Neukodieren würde kaum Platz sparen – bleibt unverändert");
    }
    return encoded();
}

// Which audio streams stay (true at their position), and the note that explains a fallback.
std::vector<bool> selectAudio(const MediaInfo& info, const ConversionSettings& settings,
                              std::optional<std::string>& note) {
    const auto& streams = info.audio;
    std::vector<bool> kept(streams.size(), false);
    bool anyWanted = false;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const bool wanted = settings.audioLanguages.count(streams[i].language) != 0 &&
                            !(settings.dropCommentary && streams[i].isCommentary);
        kept[i] = wanted;
        anyWanted = anyWanted || wanted;
    }
    // From here on no stream passed the language and commentary test. The rest is a fallback, so
    // that a file with audio never ends up silent.
    if (anyWanted || streams.empty()) {
        return kept;
    }

    // Two candidates are tracked in one pass: the first stream without a language, and the first
    // such stream that is also marked default, which takes precedence.
    std::optional<std::size_t> firstUnknown;
    std::optional<std::size_t> firstUnknownDefault;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].language == "und") {
            if (!firstUnknown) {
                firstUnknown = i;
            }
            if (!firstUnknownDefault && streams[i].isDefault) {
                firstUnknownDefault = i;
            }
        }
    }
    // With a single stream there is nothing to choose between, so it goes on to the keep-all case.
    // Otherwise exactly one stream survives, and those with a known but unselected language are
    // dropped too. For "eng", "und" and a default "und", chosen is 2 and the note says track 3.
    if (settings.unknownAudio == UnknownAudioPolicy::keepDefault && firstUnknown && streams.size() >= 2) {
        const std::size_t chosen = firstUnknownDefault.value_or(*firstUnknown);
        kept[chosen] = true;
        note = fmt::format("Tonspuren ohne Sprachkennung: behalten wird nur die Standardspur (Spur {}). "
                           "Per Probeclip anhören, ob es die richtige Sprache ist.",
                           chosen + 1);
        return kept;
    }
    std::fill(kept.begin(), kept.end(), true);
    note = firstUnknown ? "Tonspuren ohne Sprachkennung – alle bleiben erhalten."
                        : "Keine Tonspur in den gewählten Sprachen – alle Tonspuren bleiben erhalten.";
    return kept;
}

// Sets the E-AC3 target by channel count: 640 kbit/s from 6 channels up, 448 for 3 to 5, 224 below
// that. Only streams with more than 6 channels get a targetChannels, so 8 channels become 6 while
// a stereo stream leaves the field unset.
AudioDecision converted(const AudioStreamInfo& stream, std::string reason) {
    AudioDecision decision{stream, StreamAction::convert, std::move(reason), 0, std::nullopt};
    if (stream.channels > 6) {
        decision.targetBitrate = 640'000;
        decision.targetChannels = 6;
    } else if (stream.channels == 6) {
        decision.targetBitrate = 640'000;
    } else if (stream.channels < 3) {
        decision.targetBitrate = 224'000;
    } else {
        decision.targetBitrate = 448'000;
    }
    return decision;
}

AudioDecision decideKeptAudio(const AudioStreamInfo& stream, const ConversionSettings& settings) {
    const bool convertLossless = settings.convertLosslessAudio && stream.isLossless();
    // The container is checked before the lossless setting: a codec that MP4 can't carry has to be
    // converted even when the user wants lossless audio left as it is.
    if (settings.container == OutputContainer::mp4 && !contains(mp4AudioCodecs, stream.codec)) {
        return converted(stream, "in MP4 nicht möglich → E-AC3");
    }
    if (convertLossless) {
        AudioDecision decision = converted(stream, {});
        // The reason is filled in afterwards because it quotes the bitrate that converted() chose,
        // such as 640'000 / 1000 = 640 kbit/s.
        decision.reason = fmt::format("verlustfrei → E-AC3 {} kbit/s", decision.targetBitrate / 1000);
        return decision;
    }
    return {stream, StreamAction::keep, "wird kopiert", 0, std::nullopt};
}

std::string dropReason(const AudioStreamInfo& stream, const ConversionSettings& settings) {
    if (stream.language == "und") {
        return "ohne Sprachkennung, nicht Standardspur";
    }
    // Only streams that selectAudio() left out get here, so one in a chosen language can have
    // failed only the commentary test.
    if (settings.audioLanguages.count(stream.language) != 0) {
        return "Kommentar/Audiodeskription";
    }
    return Language::name(stream.language) + " nicht gewählt";
}

// The last field names the codec to convert to and is empty for a copy or a drop. MP4 takes text
// only as mov_text, so picture subtitles are lost there; in Matroska it is mov_text that has to
// become SRT.
SubtitleDecision decideSubtitle(const SubtitleStreamInfo& stream, OutputContainer container) {
    if (container == OutputContainer::mp4) {
        if (stream.codec == "mov_text") {
            return {stream, StreamAction::keep, "wird kopiert", std::nullopt};
        }
        if (stream.isText()) {
            return {stream, StreamAction::convert, "→ MP4-Text", "mov_text"};
        }
        return {stream, StreamAction::drop, "Bilduntertitel in MP4 nicht möglich", std::nullopt};
    }
    if (contains(mkvSubtitleCodecs, stream.codec)) {
        return {stream, StreamAction::keep, "wird kopiert", std::nullopt};
    }
    if (stream.codec == "mov_text") {
        return {stream, StreamAction::convert, "→ SRT", "srt"};
    }
    return {stream, StreamAction::drop, "Format " + stream.codecDisplay() + " in MKV nicht möglich",
            std::nullopt};
}

// Tells whether the file name already suits the container: "Film.MKV" gives "mkv" and fits
// Matroska. A name without an extension fits neither container, which keeps plan() from calling
// the file a no-op.
bool extensionFits(const std::filesystem::path& file, OutputContainer container) {
    std::string extension = file.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    // ASCII lower-casing: the extensions compared against are plain ASCII.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (container == OutputContainer::mkv) {
        return extension == "mkv";
    }
    return extension == "mp4" || extension == "m4v";
}

} // namespace

FrameSize targetSize(const VideoStreamInfo& video, TargetResolution resolution) {
    const auto box = maxSize(resolution);
    if (!box) {
        return {video.width, video.height};
    }
    // Up to 16 pixels over the box are tolerated on each side, so that a slight excess doesn't
    // force an encode: in a 1920x1080 box, 1920x1088 stays as it is.
    if (video.width <= box->width + 16 && video.height <= box->height + 16) {
        return {video.width, video.height};
    }
    // At least one side exceeds the box here, so the smaller ratio is below 1 and the picture only
    // ever shrinks. Halving, rounding and doubling gives even sides: 3840x1606 in a 1920x1080 box
    // has scale 0.5, and its height goes from 803 over 401.5 and 402 to 804.
    const double scale = std::fmin(static_cast<double>(box->width) / video.width,
                                   static_cast<double>(box->height) / video.height);
    // std::round rounds halves away from zero.
    return {static_cast<int>(std::round(scale * video.width / 2)) * 2,
            static_cast<int>(std::round(scale * video.height / 2)) * 2};
}

Plan plan(const MediaInfo& info, const ConversionSettings& settings,
          const std::optional<std::string>& videoUnchanged) {
    Plan result;
    VideoPart video = planVideo(info, settings, videoUnchanged);
    result.video = std::move(video.action);
    result.outputWidth = video.width;
    result.outputHeight = video.height;
    result.scales = video.scales;
    result.deinterlace = video.deinterlace;
    result.notes = std::move(video.notes);

    std::optional<std::string> audioNote;
    const std::vector<bool> keptAudio = selectAudio(info, settings, audioNote);
    if (audioNote) {
        result.notes.push_back(std::move(*audioNote));
    }
    result.audio.reserve(info.audio.size());
    // Dropped streams get an entry as well, so result.audio stays parallel to info.audio and the
    // reason for each drop can be shown.
    for (std::size_t i = 0; i < info.audio.size(); ++i) {
        const AudioStreamInfo& stream = info.audio[i];
        if (keptAudio[i]) {
            result.audio.push_back(decideKeptAudio(stream, settings));
        } else {
            result.audio.push_back(
                {stream, StreamAction::drop, dropReason(stream, settings), 0, std::nullopt});
        }
    }

    result.subtitles.reserve(info.subtitles.size());
    for (const SubtitleStreamInfo& stream : info.subtitles) {
        result.subtitles.push_back(decideSubtitle(stream, settings.container));
    }

    // Fonts are only needed by styled subtitles, and only Matroska carries them from Matroska.
    if (settings.container == OutputContainer::mkv && info.isMatroska()) {
        const bool styledSubtitleKept =
            std::any_of(result.subtitles.begin(), result.subtitles.end(), [](const SubtitleDecision& d) {
                return d.action != StreamAction::drop && (d.stream.codec == "ass" || d.stream.codec == "ssa");
            });
        if (styledSubtitleKept) {
            result.attachments = info.attachmentIndexes;
        }
    }

    const auto keeps = [](const auto& decision) { return decision.action == StreamAction::keep; };
    // A single converted or dropped stream means the file must be written anew, as does a wrong
    // extension or a lost attachment: a Matroska file with two fonts but only SRT subtitles
    // compares 0 with 2 and is no no-op. Empty stream lists pass.
    result.isNoop = std::all_of(result.audio.begin(), result.audio.end(), keeps) &&
                    std::all_of(result.subtitles.begin(), result.subtitles.end(), keeps) &&
                    !result.video.isEncode() && extensionFits(info.url, settings.container) &&
                    result.attachments.size() == info.attachmentIndexes.size();

    result.qualityValue = qualityValue(settings.codec, settings.quality);
    return result;
}

} // namespace Planner
