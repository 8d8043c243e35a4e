/*
 * Derives display labels, stream classes and bitrate or size estimates from probed stream data.
 * Stated rates and sizes win, and typical values chosen by codec and channel count fill the gaps.
 * The estimates build on one another: a video rate that is not stated is what remains of the
 * file's mean rate after the audio and subtitle estimates are subtracted. Hashes of the three
 * stream structs close the code and have to stay in step with their equality.
 */
#include "engine/media/MediaInfo.h"

#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <string_view>

namespace {

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> options) {
    for (std::string_view option : options) {
        if (value == option) {
            return true;
        }
    }
    return false;
}

bool contains(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

// Codec names are ASCII; this stays clear of the process locale.
std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

struct DisplayName {
    std::string_view codec, display;
};

// Deduces the table's length from the array, so entries can be added without keeping a count. An
// unknown codec gives nullopt, which leaves the fallback to the caller.
template <std::size_t N>
std::optional<std::string> lookUp(const DisplayName (&table)[N], std::string_view codec) {
    for (const DisplayName& entry : table) {
        if (codec == entry.codec) {
            return std::string(entry.display);
        }
    }
    return std::nullopt;
}

bool isPcm(std::string_view codec) {
    return codec.starts_with("pcm_");
}

// Matches anywhere in the profile, so "DTS-HD MA" counts; a missing profile is taken as plain DTS.
// Both the bitrate estimate and the lossless test depend on this.
bool isDtsHd(const std::optional<std::string>& profile) {
    return contains(profile, "DTS-HD");
}

// A duration that is not a positive finite number counts as none.
double usableDuration(double duration) {
    // NaN and infinity are turned into 0 as well, so callers need to check for one value only
    // before dividing.
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

// Folds the fields in from left to right, mixing the running seed each time. Order therefore
// matters, and equal values in two fields do not simply cancel out as they would with a bare XOR.
template <class... Fields> std::size_t hashOf(const Fields&... fields) {
    std::size_t seed = 0;
    ((seed ^= std::hash<Fields>{}(fields) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

} // namespace

// --- VideoStreamInfo ---------------------------------------------------------------------------

bool VideoStreamInfo::isHDR() const {
    // smpte2084 is PQ and arib-std-b67 is HLG; a stream that states no transfer counts as not HDR.
    return colorTransfer && isOneOf(*colorTransfer, {"smpte2084", "arib-std-b67"});
}

bool VideoStreamInfo::isInterlaced() const {
    // A missing field order counts as progressive.
    return fieldOrder && isOneOf(*fieldOrder, {"tt", "bb", "tb", "bt"});
}

bool VideoStreamInfo::isModern() const {
    return isOneOf(codec, {"hevc", "av1", "vp9"});
}

double VideoStreamInfo::effectiveFps() const {
    // The bound is exclusive: 0 and 1 both become 25, while 23.976 stays. NaN fails the test too.
    return std::isfinite(fps) && fps > 1 ? fps : 25;
}

std::string VideoStreamInfo::codecDisplay() const {
    static constexpr DisplayName table[] = {
        {"h264", "H.264"},        {"hevc", "HEVC"},
        {"av1", "AV1"},           {"vp9", "VP9"},
        {"vp8", "VP8"},           {"mpeg2video", "MPEG-2"},
        {"mpeg1video", "MPEG-1"}, {"mpeg4", "MPEG-4 (Xvid)"},
        {"msmpeg4v3", "DivX 3"},  {"msmpeg4v2", "DivX 3"},
        {"vc1", "VC-1"},          {"wmv3", "WMV"},
        {"wmv2", "WMV"},          {"wmv1", "WMV"},
        {"mjpeg", "MJPEG"},       {"prores", "ProRes"},
    };
    if (auto name = lookUp(table, codec)) {
        return *name;
    }
    return asciiUppercased(codec);
}

// Checks run from the largest class down and either dimension is enough. 1920x800 is "1080p" by
// its width, although its height alone would give "720p"; 1440x1080 is "1080p" by its height.
std::string VideoStreamInfo::resolutionClass() const {
    // Width counts as much as height, so cropped wide formats (1920x800) keep their class.
    if (width >= 3200 || height >= 2000)
        return "2160p";
    if (width >= 2200 || height >= 1400)
        return "1440p";
    if (width >= 1700 || height >= 1000)
        return "1080p";
    if (width >= 1200 || height >= 700)
        return "720p";
    // From here only the height counts: 720x576 gives "576p", 720x480 falls through to "480p".
    if (height >= 540)
        return "576p";
    return fmt::format("{}p", height);
}

// --- AudioStreamInfo ---------------------------------------------------------------------------

double AudioStreamInfo::effectiveBitrate() const {
    // A stated rate of 0 is treated like a missing one and falls through to the typical values.
    if (bitrate && *bitrate >= 1) {
        return static_cast<double>(*bitrate);
    }
    const bool surround = channels > 2;
    const std::string_view name = codec; // compares lengths first, unlike std::string == "literal"
    if (name == "ac3")
        return surround ? 448'000 : 192'000;
    if (name == "eac3")
        return surround ? 640'000 : 224'000;
    if (name == "dts")
        return isDtsHd(profile) ? 3'500'000 : 1'509'000;
    if (name == "truehd" || name == "mlp")
        return 3'000'000;
    // Surround grows with the channel count: six channels give 2,700,000 bit/s.
    if (name == "flac" || name == "alac")
        return surround ? 450'000.0 * channels : 900'000;
    if (name == "aac")
        return surround ? 384'000 : 160'000;
    if (name == "opus" || name == "vorbis")
        return surround ? 320'000 : 128'000;
    if (name == "mp3" || name == "mp2")
        return 192'000;
    if (isPcm(name)) {
        // 24 bits per sample whatever the stored depth: the conservative side for an estimate.
        const double perChannel = sampleRate && *sampleRate > 0 ? *sampleRate * 24.0 : 1'152'000.0;
        // At 48,000 Hz stereo gives 48,000 x 24 x 2 = 2,304,000 bit/s. The fallback without a
        // sample rate is the same 48,000 x 24 per channel, and an unknown channel count of 0
        // counts as one so that the estimate never becomes zero.
        return perChannel * (channels > 1 ? channels : 1);
    }
    return 256'000;
}

bool AudioStreamInfo::isLossless() const {
    return isOneOf(codec, {"truehd", "mlp", "flac", "alac"}) || isPcm(codec) ||
           (codec == "dts" && isDtsHd(profile));
}

std::string AudioStreamInfo::codecDisplay() const {
    // The profile is shown as it stands because it names the DTS variant.
    if (codec == "dts")
        return profile ? *profile : "DTS";
    // PCM is matched by prefix, ahead of the table, since its codec names differ by sample format.
    if (isPcm(codec))
        return "PCM";
    static constexpr DisplayName table[] = {
        {"ac3", "AC3"}, {"eac3", "E-AC3"}, {"truehd", "TrueHD"}, {"aac", "AAC"},       {"flac", "FLAC"},
        {"mp3", "MP3"}, {"mp2", "MP2"},    {"opus", "Opus"},     {"vorbis", "Vorbis"},
    };
    if (auto name = lookUp(table, codec)) {
        return *name;
    }
    return asciiUppercased(codec);
}

std::string AudioStreamInfo::channelsDisplay() const {
    switch (channels) {
    case 1:
        return "Mono";
    case 2:
        return "Stereo";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        // Reached by unlisted counts too small or too large alike: 0 gives "0 Kanäle", 3 gives "3
        // Kanäle".
        return fmt::format("{} Kanäle", channels);
    }
}

// --- SubtitleStreamInfo ------------------------------------------------------------------------

bool SubtitleStreamInfo::isText() const {
    return isOneOf(codec, {"subrip", "srt", "ass", "ssa", "mov_text", "webvtt", "text"});
}

std::string SubtitleStreamInfo::codecDisplay() const {
    static constexpr DisplayName table[] = {
        {"subrip", "SRT"},
        {"srt", "SRT"},
        {"ass", "ASS"},
        {"ssa", "ASS"},
        {"hdmv_pgs_subtitle", "PGS (Bild)"},
        {"dvd_subtitle", "VobSub (Bild)"},
        {"dvb_subtitle", "DVB (Bild)"},
        {"dvb_teletext", "Videotext"},
        {"mov_text", "MP4-Text"},
        {"webvtt", "WebVTT"},
    };
    if (auto name = lookUp(table, codec)) {
        return *name;
    }
    // Unlike video and audio, an unlisted subtitle codec keeps its spelling.
    return codec;
}

double SubtitleStreamInfo::estimatedBytes(double duration) const {
    // A stated size of 0 is accepted here, whereas a stated bitrate of 0 is not.
    if (byteSize) {
        return static_cast<double>(*byteSize);
    }
    if (isText()) {
        return 60'000; // text subtitles stay small whatever the length
    }
    // Two hours give 7,200 x 25,000 / 8 = 22,500,000 bytes; an unusable duration gives 0.
    return usableDuration(duration) * 25'000 / 8; // bitmap subtitles at about 25 kbit/s
}

// --- MediaInfo ---------------------------------------------------------------------------------

bool MediaInfo::isMatroska() const {
    // A substring test, because ffprobe reports this format as "matroska,webm"; WebM files
    // therefore match too.
    return formatName.find("matroska") != std::string::npos;
}

double MediaInfo::videoBitrate() const {
    if (video && video->bitrate && *video->bitrate >= 1) {
        return static_cast<double>(*video->bitrate);
    }
    const double seconds = usableDuration(duration);
    // Must come before the divisions by seconds below.
    if (seconds <= 0) {
        return 0;
    }
    const double total = static_cast<double>(fileSize) * 8 / seconds;
    double audioBits = 0;
    for (const AudioStreamInfo& stream : audio) {
        audioBits += stream.effectiveBitrate();
    }
    double subtitleBytes = 0;
    for (const SubtitleStreamInfo& stream : subtitles) {
        subtitleBytes += stream.estimatedBytes(seconds);
    }
    // One per cent of the total is held back. 900,000,000 bytes over 3,600 s are 2,000,000 bit/s;
    // less that per cent, a stereo AC3 track at 192,000 and a text subtitle of 60,000 bytes (about
    // 133 bit/s), some 1,787,867 remain. With a TrueHD track at 3,000,000 instead, the rest turns
    // negative and the floor of 400,000 applies.
    const double rest = 0.99 * total - audioBits - subtitleBytes * 8 / seconds;
    // Never below a fifth of the file's rate: audio estimates may be far too high.
    return std::fmax(rest, 0.2 * total);
}

// --- hashing -----------------------------------------------------------------------------------

std::size_t std::hash<VideoStreamInfo>::operator()(const VideoStreamInfo& v) const noexcept {
    // Lists the same fields as the defaulted operator==. A member excluded from equality must also
    // leave this list, or equal values could hash differently and lookups would miss them.
    return hashOf(v.index, v.codec, v.profile, v.width, v.height, v.fps, v.pixFmt, v.bitDepth, v.fieldOrder,
                  v.colorTransfer, v.colorPrimaries, v.colorSpace, v.bitrate, v.duration, v.isDolbyVision);
}

std::size_t std::hash<AudioStreamInfo>::operator()(const AudioStreamInfo& a) const noexcept {
    return hashOf(a.index, a.codec, a.profile, a.channels, a.language, a.title, a.bitrate, a.sampleRate,
                  a.duration, a.isDefault, a.isForced, a.isCommentary);
}

std::size_t std::hash<SubtitleStreamInfo>::operator()(const SubtitleStreamInfo& s) const noexcept {
    return hashOf(s.index, s.codec, s.language, s.title, s.isForced, s.isDefault, s.byteSize);
}
