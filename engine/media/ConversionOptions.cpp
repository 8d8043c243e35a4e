/*
 * Answers each question about the option enums from a fixed table: a case is turned into its
 * position, which picks the row, and a quality level, speed or job count picks the column where
 * there is one. The tables are constant and nothing else is shared, so the functions are pure and
 * need no call order. Raw values go into stored settings and come back through fromRawValue,
 * whereas titles and summaries are for display only. Adding or moving an enum case means changing
 * the tables here in the same order.
 */
#include "engine/media/ConversionOptions.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// Index of a case in its declaration order, for the per-case rows below.
template <class E> std::size_t at(E value) {
    // There is no range check, so a number cast to an enum without being a listed case would read
    // past the table. Values obtained through fromRawValue are always listed cases.
    return static_cast<std::size_t>(value);
}

} // namespace

// --- raw values and titles ---------------------------------------------------------------------

namespace {

// One row per case, in declaration order: the stored raw value beside the label shown.
struct Labels {
    // Stored in settings: after a change here, fromJson no longer recognises the old text and
    // falls back to the field's default.
    std::string_view raw;
    std::string_view title;
};

constexpr Labels codecLabels[] = {
    {"hevcX265", "HEVC / H.265"},
    {"av1SVT", "AV1"},
    {"keepVideo", "Codec beibehalten"},
};
constexpr Labels resolutionLabels[] = {
    {"original", "Wie Original"},    {"p2160", "Höchstens 2160p (4K)"},
    {"p1440", "Höchstens 1440p"},    {"p1080", "Höchstens 1080p (Full HD)"},
    {"p720", "Höchstens 720p (HD)"}, {"p576", "Höchstens 576p (SD)"},
};
constexpr Labels containerLabels[] = {{"mkv", "MKV"}, {"mp4", "MP4"}};
constexpr Labels outputModeLabels[] = {
    {"replaceOriginal", "Original ersetzen"},
    {"separateFolder", "Original beibehalten"},
};
constexpr Labels unknownAudioLabels[] = {{"keepAll", "Alle behalten"}, {"keepDefault", "Nur Standardspur"}};
// There is no raw column because a level is stored as its number.
constexpr std::string_view qualityTitles[] = {"Maximal", "Sehr hoch", "Hoch", "Mittel", "Gering"};

} // namespace

// clang-format off
std::string_view rawValue(VideoCodecChoice value) { return codecLabels[at(value)].raw; }
// The stored number is the enumerator's value, so renumbering the levels would change what
// existing settings mean.
int rawValue(QualityLevel value) { return static_cast<int>(value); }
int rawValue(SpeedLevel value) { return static_cast<int>(value); }
std::string_view rawValue(TargetResolution value) { return resolutionLabels[at(value)].raw; }
std::string_view rawValue(OutputContainer value) { return containerLabels[at(value)].raw; }
std::string_view rawValue(OutputMode value) { return outputModeLabels[at(value)].raw; }
std::string_view rawValue(UnknownAudioPolicy value) { return unknownAudioLabels[at(value)].raw; }

std::string_view title(VideoCodecChoice value) { return codecLabels[at(value)].title; }
std::string_view title(QualityLevel value) { return qualityTitles[at(value)]; }
std::string_view title(TargetResolution value) { return resolutionLabels[at(value)].title; }
std::string_view title(OutputContainer value) { return containerLabels[at(value)].title; }
std::string_view title(OutputMode value) { return outputModeLabels[at(value)].title; }
std::string_view title(UnknownAudioPolicy value) { return unknownAudioLabels[at(value)].title; }
// clang-format on

// --- VideoCodecChoice ---------------------------------------------------------------------------

std::string_view shortName(VideoCodecChoice codec) {
    static constexpr std::string_view text[] = {"HEVC", "AV1", "beibehalten"};
    return text[at(codec)];
}

std::string_view summary(VideoCodecChoice codec) {
    static constexpr std::string_view text[] = {
        "Etwa halb so groß wie H.264 bei gleicher Qualität",
        "Gleiche Kompression wie H.265, auf vielen Computern schneller",
        "Keine Änderung an der Videospur",
    };
    return text[at(codec)];
}

int qualityValue(VideoCodecChoice codec, QualityLevel level) {
    // Rows are codecs, columns run from maximal to small. hevcX265 with small reads row 0, column
    // 4 and gives 28, while av1SVT gives 32: the two encoders' scales are not interchangeable.
    static constexpr int crf[3][5] = {
        {19, 21, 23, 25, 28},
        {14, 19, 23, 27, 32},
        {0, 0, 0, 0, 0},
    };
    return crf[at(codec)][at(level)];
}

QualityRange qualityRange(VideoCodecChoice codec) {
    // Each range must enclose its codec's row in qualityValue, so that a search can begin at the
    // starting value: 19 to 28 lies within 14 to 36, and 14 to 32 within 8 to 50.
    static constexpr QualityRange range[] = {{14, 36}, {8, 50}, {0, 0}};
    return range[at(codec)];
}

double vmafSlope(VideoCodecChoice codec) {
    // Two steps up cost about 1.2 VMAF points with hevcX265 but 0.56 with av1SVT. The slope of
    // keepVideo is 0, so it must not be used as a divisor.
    static constexpr double slope[] = {-0.6, -0.28, 0};
    return slope[at(codec)];
}

std::string_view preset(VideoCodecChoice codec, SpeedLevel speed) {
    // The fast column comes first. libx265 takes preset names, SVT-AV1 takes numbers where a lower
    // one is slower.
    static constexpr std::string_view name[3][2] = {{"medium", "slow"}, {"8", "6"}, {"", ""}};
    return name[at(codec)][at(speed)];
}

double efficiency(VideoCodecChoice codec, SpeedLevel speed) {
    // A fast hevcX265 run is expected to need 1.25 times the bitrate of a normal one.
    static constexpr double factor[3][2] = {{1.25, 1.0}, {1.3, 0.9}, {1.0, 1.0}};
    return factor[at(codec)][at(speed)];
}

double throughput(VideoCodecChoice codec, SpeedLevel speed) {
    // A 1920x1080 frame has about 2.07 megapixels, so 45 means roughly 22 frames per second. The
    // large finite figure for keepVideo keeps a division by the throughput valid.
    static constexpr double megapixelsPerSecond[3][2] = {{125, 45}, {440, 230}, {10'000, 10'000}};
    return megapixelsPerSecond[at(codec)][at(speed)];
}

double parallelGain(VideoCodecChoice codec, int jobs) {
    // The gain is for all jobs together: three av1SVT jobs reach 1.22 times the speed of one, so
    // each runs at about 0.41 of it.
    static constexpr double gain[3][4] = {
        {1.0, 1.4, 1.4, 1.4},
        {1.0, 1.2, 1.22, 1.22},
        {1.0, 1.3, 1.4, 1.4},
    };
    // The count becomes a subscript, so 0 or a negative count is read as 1 and 9 as 4.
    const int clamped = std::clamp(jobs, 1, 4);
    return gain[at(codec)][clamped - 1];
}

std::optional<std::string_view> outputCodec(VideoCodecChoice codec) {
    switch (codec) {
    case VideoCodecChoice::hevcX265:
        return "hevc";
    case VideoCodecChoice::av1SVT:
        return "av1";
    case VideoCodecChoice::keepVideo:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string qualityLabel(VideoCodecChoice codec, QualityLevel level) {
    // The int argument selects the other overload; an enum class does not convert to int by
    // itself, so this cannot call itself.
    return qualityLabel(codec, qualityValue(codec, level));
}

std::string qualityLabel(VideoCodecChoice codec, int value) {
    // Tested first so that the placeholder 0 from qualityValue never appears as "CRF 0".
    if (codec == VideoCodecChoice::keepVideo) {
        return "unverändert";
    }
    return fmt::format("CRF {}", value);
}

// --- QualityLevel -------------------------------------------------------------------------------

double vmafTarget(QualityLevel level) {
    // The targets fit the CRF table: from high to medium is 1 point, which at -0.6 per step is
    // about 1.7 steps, and the hevcX265 row moves by 2.
    static constexpr double target[] = {96.9, 96, 95, 94, 92.5};
    return target[at(level)];
}

double referenceRatio(QualityLevel level) {
    // The ratio for maximal is above 1, so callers cannot treat this as a fraction.
    static constexpr double ratio[] = {1.3, 0.77, 0.52, 0.35, 0.195};
    return ratio[at(level)];
}

std::string_view explanation(QualityLevel level) {
    // Adjacent literals without a comma join into one entry, so this is still one text per level.
    static constexpr std::string_view text[] = {
        "Praktisch identisch mit dem Original – spart aber kaum Platz, weil auch das Rauschen der Vorlage "
        "erhalten bleibt.",
        "Auch im Standbild-Vergleich kaum zu unterscheiden.",
        "Kein sichtbarer Unterschied bei normalem Sehabstand. Bester Kompromiss.",
        "Bei genauem Hinsehen minimal weicher, für Serien meist unauffällig.",
        "Sichtbar weicher, Details und Körnung gehen verloren.",
    };
    return text[at(level)];
}

// --- TargetResolution / OutputContainer ---------------------------------------------------------

std::optional<FrameSize> maxSize(TargetResolution resolution) {
    // Without a default label, compilers can warn about an unhandled new case. No value means no
    // limit, not an empty box.
    switch (resolution) {
    case TargetResolution::original:
        return std::nullopt;
    case TargetResolution::p2160:
        return FrameSize{3840, 2160};
    case TargetResolution::p1440:
        return FrameSize{2560, 1440};
    case TargetResolution::p1080:
        return FrameSize{1920, 1080};
    case TargetResolution::p720:
        return FrameSize{1280, 720};
    case TargetResolution::p576:
        return FrameSize{1024, 576};
    }
    return std::nullopt;
}

std::string_view fileExtension(OutputContainer container) {
    // Whatever is not mp4 gets "mkv", including a container added later.
    return container == OutputContainer::mp4 ? "mp4" : "mkv";
}
