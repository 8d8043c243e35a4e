/*
 * Decides for one file which streams are copied, encoded, converted or dropped. The order in
 * plan() matters, since later steps read earlier results: video, audio selection, a decision per
 * audio and subtitle stream, then attachments, which depend on the kept subtitles, and last the
 * no-op test, which looks at all of them. Video is encoded when the picture or container demands
 * it or enough saving is predicted. If no audio track matches the settings, a fallback keeps at
 * least one. The decisions point into the shared MediaInfo instead of copying its streams.
 */
#include "engine/plan/Planner.h"

#include "engine/plan/HeuristicBitrate.h"
#include "engine/media/Language.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

namespace Planner {
namespace {

// Audio codecs that MP4 carries.
constexpr std::array<std::string_view, 7> mp4AudioCodecs{"aac", "ac3", "eac3", "mp3", "alac", "opus", "flac"};
// Video codecs that the installed ffmpeg copies into MP4 (it refuses vp8, wmv*, msmpeg4*, prores,
// theora, dvvideo, rawvideo and others with "codec not currently supported in container").
constexpr std::array<std::string_view, 8> mp4VideoCodecs{"h264",       "hevc",       "av1",   "vp9",
                                                         "mpeg2video", "mpeg1video", "mpeg4", "mjpeg"};
// Subtitle codecs that Matroska carries.
constexpr std::array<std::string_view, 8> mkvSubtitleCodecs{
    "subrip", "srt", "ass", "ssa", "hdmv_pgs_subtitle", "dvd_subtitle", "dvb_subtitle", "webvtt"};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Leaves `scales` and `deinterlace` at false: a copied stream cannot be filtered, so its output
// size is always the source size.
void copyVideo(Plan& plan, const VideoStreamInfo& video, std::string reason) {
    plan.video = VideoAction::copy(std::move(reason));
    plan.outputWidth = video.width;
    plan.outputHeight = video.height;
}

// `scales` is what the caller found by comparing sizes; the evening-out below can still turn it
// on.
void encodeVideo(Plan& plan, const VideoStreamInfo& video, FrameSize target, bool scales) {
    plan.video = VideoAction::encode();
    plan.outputWidth = target.width;
    plan.outputHeight = target.height;
    plan.scales = scales;
    plan.deinterlace = video.isInterlaced();
    // 10-bit 4:2:0 output needs even sides; both encoders refuse an odd picture.
    if (plan.outputWidth % 2 != 0 || plan.outputHeight % 2 != 0) {
        // Each odd side loses one pixel, but none falls below 2: 1919x1079 becomes 1918x1078, and
        // a side of 1 becomes 2. `scales` must be set as well, or videoFilters() would leave out
        // the scale filter and the encoder would still get the odd picture.
        plan.outputWidth = std::max(plan.outputWidth - plan.outputWidth % 2, 2);
        plan.outputHeight = std::max(plan.outputHeight - plan.outputHeight % 2, 2);
        plan.scales = true;
    }
    if (plan.deinterlace) {
        plan.notes.emplace_back("Video ist im Zeilensprungverfahren (interlaced) und wird dabei sauber in "
                                "Vollbilder umgewandelt.");
    }
    if (video.isDolbyVision) {
        plan.notes.emplace_back("Dolby Vision geht beim Neukodieren verloren (HDR10 bleibt).");
    }
}

// Sets the video action, output size, scaling, deinterlacing and the video notes.
void planVideo(Plan& plan, const MediaInfo& info, const ConversionSettings& settings,
               const std::optional<std::string>& videoUnchanged) {
    // The output size stays 0x0, and no video notes are added.
    if (!info.video) {
        plan.video = VideoAction::none();
        return;
    }
    const VideoStreamInfo& video = *info.video;
    // Tested before everything else: with this choice neither the target resolution nor
    // interlacing leads to an encode.
    if (settings.codec == VideoCodecChoice::keepVideo) {
        copyVideo(plan, video, "Video bleibt unverändert");
        return;
    }
    const FrameSize target = targetSize(video, settings.resolution);
    const bool scales = target.width != video.width || target.height != video.height;
    // Scaling and deinterlacing change the picture itself, which a copy cannot do, so no
    // prediction of savings is needed.
    if (scales || video.isInterlaced()) {
        encodeVideo(plan, video, target, scales);
        return;
    }
    // Keeping the video is only a saving; where MP4 cannot hold it, encoding is the way to an MP4.
    if (settings.container == OutputContainer::mp4 && !contains(mp4VideoCodecs, video.codec)) {
        encodeVideo(plan, video, target, scales);
        return;
    }
    // The caller's text becomes the reason for the copy. It only counts here, after the tests
    // above, so it cannot prevent an encode that the picture or the container requires.
    if (videoUnchanged) {
        copyVideo(plan, video, *videoUnchanged);
        return;
    }
    const double source = info.videoBitrate();
    // Written as a negation so that NaN is caught too, which "source <= 0" would let through.
    // Without a source bitrate no saving can be worked out, and the file is encoded.
    if (!(source > 0)) {
        encodeVideo(plan, video, target, scales);
        return;
    }
    // The target equals the source size here, because files that need scaling have already
    // returned. The prediction therefore reflects only codec, quality and speed, not a smaller
    // picture.
    const double predicted =
        Estimator::heuristicVideoBitrate(info, source, target.width, target.height, settings);
    const auto output = outputCodec(settings.codec);
    if (output && video.codec == *output) {
        // A file already in the target codec has to shrink by more than a quarter to be worth
        // another lossy pass: at 8 Mbit/s it is copied from a prediction of 6 Mbit/s upwards and
        // encoded below that.
        if (source * 0.75 <= predicted) {
            copyVideo(plan, video,
                      "bereits " + video.codecDisplay() + " in passender Qualität – bleibt unverändert");
        } else {
            encodeVideo(plan, video, target, scales);
        }
        return;
    }
    // For a change of codec a saving of more than a tenth is enough: at 10 Mbit/s the video is
    // copied from a prediction of 9 Mbit/s upwards.
    if (source * 0.9 <= predicted) {
        copyVideo(plan, video, "Neukodieren würde kaum Platz sparen – bleibt unverändert");
    } else {
        encodeVideo(plan, video, target, scales);
    }
}

// Per audio stream: whether its language is among the chosen ones, and whether it stays.
struct AudioChoice {
    // Remembered apart from `kept`, because the reason for a dropped track depends on whether its
    // language was chosen.
    bool inLanguages = false;
    bool kept = false;
};

// Which audio streams stay, and the note that explains a fallback.
std::vector<AudioChoice> selectAudio(const MediaInfo& info, const ConversionSettings& settings,
                                     std::optional<std::string>& note) {
    const auto& streams = info.audio;
    // Runs parallel to info.audio: entry i belongs to stream i, and plan() relies on that.
    std::vector<AudioChoice> choices(streams.size());
    bool anyWanted = false;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        choices[i].inLanguages = settings.audioLanguages.count(streams[i].language) != 0;
        choices[i].kept = choices[i].inLanguages && !(settings.dropCommentary && streams[i].isCommentary);
        anyWanted = anyWanted || choices[i].kept;
    }
    // With at least one wanted track the choice stands. A file without audio has nothing to fall
    // back on, so it gets no note either.
    if (anyWanted || streams.empty()) {
        return choices;
    }

    // From here on no track matched, and dropping them all would leave the file silent. The
    // positions are optional because 0 is a valid one.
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
    // Picking one track only makes sense with two or more; a single unknown track is kept by the
    // general fallback below. Among unknown tracks the first one flagged as default wins,
    // otherwise the first. If only the second of two is flagged, `chosen` is 1 and the note names
    // track 2.
    if (settings.unknownAudio == UnknownAudioPolicy::keepDefault && firstUnknown && streams.size() >= 2) {
        const std::size_t chosen = firstUnknownDefault.value_or(*firstUnknown);
        choices[chosen].kept = true;
        note = fmt::format("Tonspuren ohne Sprachkennung: behalten wird nur die Standardspur (Spur {}). "
                           "Per Probeclip anhören, ob es die richtige Sprache ist.",
                           chosen + 1);
        return choices;
    }
    // Keeps commentary tracks as well, even when the settings drop them, since nothing else
    // matched.
    for (AudioChoice& choice : choices) {
        choice.kept = true;
    }
    note = firstUnknown ? "Tonspuren ohne Sprachkennung – alle bleiben erhalten."
                        : "Keine Tonspur in den gewählten Sprachen – alle Tonspuren bleiben erhalten.";
    return choices;
}

// The bitrate follows the channel count: 8 channels are reduced to 6 at 640 kbit/s, 6 stay at 640,
// 3 to 5 get 448, and stereo or mono gets 224. ffmpeg's E-AC3 encoder goes no higher than 5.1,
// hence the reduction. `targetChannels` stays empty when the count is left alone.
void setConversionTargets(AudioDecision& decision) {
    const int channels = decision.stream->channels;
    decision.action = StreamAction::convert;
    if (channels > 6) {
        decision.targetBitrate = 640'000;
        decision.targetChannels = 6;
    } else if (channels == 6) {
        decision.targetBitrate = 640'000;
    } else if (channels < 3) {
        decision.targetBitrate = 224'000;
    } else {
        decision.targetBitrate = 448'000;
    }
}

// The fixed reasons, one shared copy each: the planner gives them for every stream of every file.
struct Reasons {
    const SharedText notInMp4{"in MP4 nicht möglich → E-AC3"};
    const SharedText copied{"wird kopiert"};
    const SharedText unknownNotDefault{"ohne Sprachkennung, nicht Standardspur"};
    const SharedText commentary{"Kommentar/Audiodeskription"};
    const SharedText toMp4Text{"→ MP4-Text"};
    const SharedText imageNotInMp4{"Bilduntertitel in MP4 nicht möglich"};
    const SharedText toSrt{"→ SRT"};
};

const Reasons& reasons() {
    // Built on the first call, and only once even if several threads arrive together.
    static const Reasons fixed;
    return fixed;
}

void decideKeptAudio(AudioDecision& decision, const ConversionSettings& settings) {
    const AudioStreamInfo& stream = decision.stream;
    // The container comes first: a codec that MP4 cannot hold is converted whatever the lossless
    // setting says. FLAC and ALAC are in the list, so in MP4 they are converted only by the second
    // test.
    if (settings.container == OutputContainer::mp4 && !contains(mp4AudioCodecs, stream.codec)) {
        setConversionTargets(decision);
        decision.reason = reasons().notInMp4;
    } else if (settings.convertLosslessAudio && stream.isLossless()) {
        setConversionTargets(decision);
        // Reads the bitrate that setConversionTargets() has just set, so the two lines cannot be
        // swapped.
        decision.reason = fmt::format("verlustfrei → E-AC3 {} kbit/s", decision.targetBitrate / 1000);
    } else {
        decision.action = StreamAction::keep;
        decision.reason = reasons().copied;
    }
}

// Only finds the reason; selectAudio() has already decided that the track goes.
void decideDroppedAudio(AudioDecision& decision, bool inLanguages) {
    decision.action = StreamAction::drop;
    if (decision.stream->language == "und") {
        decision.reason = reasons().unknownNotDefault;
    } else if (inLanguages) { // so it went as commentary
        decision.reason = reasons().commentary;
    } else {
        decision.reason = Language::name(decision.stream->language) + " nicht gewählt";
    }
}

// Languages play no part here: a subtitle is dropped only if the container cannot hold it and no
// conversion is available. MP4 takes text as mov_text but no images; Matroska takes the listed
// codecs as they are and mov_text as SRT.
void decideSubtitle(SubtitleDecision& decision, OutputContainer container) {
    const SubtitleStreamInfo& stream = decision.stream;
    if (container == OutputContainer::mp4) {
        if (stream.codec == "mov_text") {
            decision.action = StreamAction::keep;
            decision.reason = reasons().copied;
        } else if (stream.isText()) {
            decision.action = StreamAction::convert;
            decision.reason = reasons().toMp4Text;
            // The field is a view, which is fine for a literal because it lives as long as the
            // program.
            decision.targetCodec = "mov_text";
        } else {
            decision.action = StreamAction::drop;
            decision.reason = reasons().imageNotInMp4;
        }
    } else if (contains(mkvSubtitleCodecs, stream.codec)) {
        decision.action = StreamAction::keep;
        decision.reason = reasons().copied;
    } else if (stream.codec == "mov_text") {
        decision.action = StreamAction::convert;
        decision.reason = reasons().toSrt;
        decision.targetCodec = "srt";
    } else {
        decision.action = StreamAction::drop;
        decision.reason = "Format " + stream.codecDisplay() + " in MKV nicht möglich";
    }
}

bool extensionFits(const std::filesystem::path& file, OutputContainer container) {
    // On the native string: this runs for every file on every change of the settings.
    const std::string& name = file.native();
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // No dot in the file name, or only a leading one (".mkv" is a hidden file without extension);
    // slash + 1 is 0 when there is no slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) {
        return false;
    }
    std::string_view extension(name);
    extension.remove_prefix(dot + 1);
    // Anything longer cannot match, and the limit also guarantees that the extension fits the
    // three-byte buffer below. An empty extension, as in "film.", passes and then matches nothing.
    if (extension.size() > 3) {
        return false;
    }
    // ASCII lower-casing: the extensions compared against are plain ASCII.
    char lower[3] = {};
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view lowered(lower, extension.size());
    if (container == OutputContainer::mkv) {
        return lowered == "mkv";
    }
    return lowered == "mp4" || lowered == "m4v";
}

} // namespace

FrameSize targetSize(const VideoStreamInfo& video, TargetResolution resolution) {
    const auto box = maxSize(resolution);
    if (!box) {
        return {video.width, video.height};
    }
    // Up to 16 pixels over the box are tolerated on each side, so a slightly oversized picture is
    // not encoded just to lose a few lines. Smaller pictures return here too, which means nothing
    // is ever enlarged.
    if (video.width <= box->width + 16 && video.height <= box->height + 16) {
        return {video.width, video.height};
    }
    // The smaller ratio makes both sides fit and keeps the aspect ratio. Rounding the half and
    // doubling it gives even sides: 4096x1716 in a 1920x1080 box has the scale 0.46875, so the
    // height of 804.4 becomes 402 * 2 = 804.
    const double scale = std::fmin(static_cast<double>(box->width) / video.width,
                                   static_cast<double>(box->height) / video.height);
    // std::round rounds halves away from zero.
    return {static_cast<int>(std::round(scale * video.width / 2)) * 2,
            static_cast<int>(std::round(scale * video.height / 2)) * 2};
}

Plan plan(const MediaInfo& info, const ConversionSettings& settings,
          const std::optional<std::string>& videoUnchanged) {
    // Copies the info once into shared ownership, so the plan's streams stay valid after the
    // caller's object is gone.
    return plan(std::make_shared<const MediaInfo>(info), settings, videoUnchanged);
}

Plan plan(const std::shared_ptr<const MediaInfo>& shared, const ConversionSettings& settings,
          const std::optional<std::string>& videoUnchanged) {
    // `shared` must not be null.
    const MediaInfo& info = *shared;
    Plan result;
    planVideo(result, info, settings, videoUnchanged);

    std::optional<std::string> audioNote;
    const std::vector<AudioChoice> choices = selectAudio(info, settings, audioNote);
    if (audioNote) {
        result.notes.push_back(std::move(*audioNote));
    }
    // Decisions are filled in place: this runs for every file on every change of the settings.
    result.audio.reserve(info.audio.size());
    for (std::size_t i = 0; i < info.audio.size(); ++i) {
        // The aliasing constructor of shared_ptr points at one stream but owns the whole
        // MediaInfo, so no stream is copied and the plan keeps the info alive. The remaining
        // values follow the member order of AudioDecision and have to change along with it.
        AudioDecision& decision =
            result.audio.emplace_back(SharedStream<AudioStreamInfo>(std::shared_ptr<const AudioStreamInfo>(shared, &info.audio[i])),
                                      StreamAction::keep, SharedText(), 0, std::nullopt);
        if (choices[i].kept) {
            decideKeptAudio(decision, settings);
        } else {
            decideDroppedAudio(decision, choices[i].inLanguages);
        }
    }

    result.subtitles.reserve(info.subtitles.size());
    for (const SubtitleStreamInfo& stream : info.subtitles) {
        SharedStream<SubtitleStreamInfo> subtitle(std::shared_ptr<const SubtitleStreamInfo>(shared, &stream));
        decideSubtitle(result.subtitles.emplace_back(std::move(subtitle), StreamAction::keep, SharedText(),
                                                     std::nullopt),
                       settings.container);
    }

    // Fonts are only needed by styled subtitles, and only Matroska carries them from Matroska.
    if (settings.container == OutputContainer::mkv && info.isMatroska()) {
        // Has to run after the subtitle loop, because it reads the finished actions. A file whose
        // only ASS track was dropped needs no fonts.
        const bool styledSubtitleKept =
            std::any_of(result.subtitles.begin(), result.subtitles.end(), [](const SubtitleDecision& d) {
                return d.action != StreamAction::drop && (d.stream->codec == "ass" || d.stream->codec == "ssa");
            });
        if (styledSubtitleKept) {
            // All or nothing: the attachments are not matched to single subtitles.
            result.attachments = info.attachmentIndexes;
        }
    }

    const auto keeps = [](const auto& decision) { return decision.action == StreamAction::keep; };
    // Holds only if every stream stays as it is, the file name already suits the container and no
    // attachment gets lost. A Matroska file with fonts but no styled subtitle therefore still
    // counts as work: its attachments would be left out. Missing audio or subtitles do not stand
    // in the way, as all_of is true for an empty list.
    result.isNoop = std::all_of(result.audio.begin(), result.audio.end(), keeps) &&
                    std::all_of(result.subtitles.begin(), result.subtitles.end(), keeps) &&
                    !result.video.isEncode() && extensionFits(info.url, settings.container) &&
                    result.attachments.size() == info.attachmentIndexes.size();

    // Filled in for every plan, even when the video is copied and no encoder reads it.
    result.qualityValue = qualityValue(settings.codec, settings.quality);
    return result;
}

} // namespace Planner
