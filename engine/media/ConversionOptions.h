#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The closed option lists of the conversion settings, with their stored raw values, German labels
// and the per-codec constants that the planner, estimator, command builder and quality search read.
//
// Every option enum E offers rawValue(E), title(E) (except SpeedLevel), allCases<E>() in declaration
// order and fromRawValue<E>(raw), which accepts exactly the listed raw values (case-sensitive).

enum class VideoCodecChoice { hevcX265, av1SVT, keepVideo };
enum class QualityLevel { maximal = 0, veryHigh = 1, high = 2, medium = 3, small = 4 };
enum class SpeedLevel { fast = 0, normal = 1 };
enum class TargetResolution { original, p2160, p1440, p1080, p720, p576 };
enum class OutputContainer { mkv, mp4 };
enum class OutputMode { replaceOriginal, separateFolder };
enum class UnknownAudioPolicy { keepAll, keepDefault };

template <class E> struct OptionCases;
template <> struct OptionCases<VideoCodecChoice> {
    static constexpr std::array values{VideoCodecChoice::hevcX265, VideoCodecChoice::av1SVT,
                                       VideoCodecChoice::keepVideo};
};
template <> struct OptionCases<QualityLevel> {
    static constexpr std::array values{QualityLevel::maximal, QualityLevel::veryHigh, QualityLevel::high,
                                       QualityLevel::medium, QualityLevel::small};
};
template <> struct OptionCases<SpeedLevel> {
    static constexpr std::array values{SpeedLevel::fast, SpeedLevel::normal};
};
template <> struct OptionCases<TargetResolution> {
    static constexpr std::array values{TargetResolution::original, TargetResolution::p2160,
                                       TargetResolution::p1440,    TargetResolution::p1080,
                                       TargetResolution::p720,     TargetResolution::p576};
};
template <> struct OptionCases<OutputContainer> {
    static constexpr std::array values{OutputContainer::mkv, OutputContainer::mp4};
};
template <> struct OptionCases<OutputMode> {
    static constexpr std::array values{OutputMode::replaceOriginal, OutputMode::separateFolder};
};
template <> struct OptionCases<UnknownAudioPolicy> {
    static constexpr std::array values{UnknownAudioPolicy::keepAll, UnknownAudioPolicy::keepDefault};
};

// All cases of an option enum, in declaration order.
template <class E> constexpr const auto& allCases() {
    return OptionCases<E>::values;
}

// Raw values: the case names as text; QualityLevel and SpeedLevel their position as an integer.
std::string_view rawValue(VideoCodecChoice value);
int rawValue(QualityLevel value);
int rawValue(SpeedLevel value);
std::string_view rawValue(TargetResolution value);
std::string_view rawValue(OutputContainer value);
std::string_view rawValue(OutputMode value);
std::string_view rawValue(UnknownAudioPolicy value);

// The case whose raw value is `raw`, or nothing: fromRawValue<QualityLevel>(2),
// fromRawValue<OutputContainer>("mp4").
template <class E, class Raw> std::optional<E> fromRawValue(const Raw& raw) {
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

// German labels shown by the views.
std::string_view title(VideoCodecChoice value);
std::string_view title(QualityLevel value);
std::string_view title(TargetResolution value);
std::string_view title(OutputContainer value);
std::string_view title(OutputMode value);
std::string_view title(UnknownAudioPolicy value);

// --- VideoCodecChoice ---------------------------------------------------------------------------

struct QualityRange { // closed: both bounds are valid quality values
    int lowerBound;
    int upperBound;
    bool operator==(const QualityRange&) const = default;
    bool contains(int value) const { return value >= lowerBound && value <= upperBound; }
};

std::string_view shortName(VideoCodecChoice codec);
std::string_view summary(VideoCodecChoice codec);
// The CRF that a plan starts from for the level, before any quality search (0 for keepVideo).
int qualityValue(VideoCodecChoice codec, QualityLevel level);
// The quality values a quality search may try.
QualityRange qualityRange(VideoCodecChoice codec);
// Expected change of VMAF per step of the quality value (negative: a higher CRF lowers VMAF).
double vmafSlope(VideoCodecChoice codec);
// The encoder's "-preset" argument (empty for keepVideo).
std::string_view preset(VideoCodecChoice codec, SpeedLevel speed);
// Relative bitrate need of the encoder (libx265 at its normal preset = 1.0).
double efficiency(VideoCodecChoice codec, SpeedLevel speed);
// Expected encoding speed in megapixels (width x height x frames) per second.
double throughput(VideoCodecChoice codec, SpeedLevel speed);
// Factor by which total encoding speed grows with that many parallel jobs (clamped to 1...4).
double parallelGain(VideoCodecChoice codec, int jobs);
// ffprobe's codec name of what the encoder produces; none for keepVideo.
std::optional<std::string_view> outputCodec(VideoCodecChoice codec);
// "CRF 23" for the level's quality value, or "unverändert" for keepVideo.
std::string qualityLabel(VideoCodecChoice codec, QualityLevel level);
// "CRF <value>", or "unverändert" for keepVideo.
std::string qualityLabel(VideoCodecChoice codec, int value);

// --- QualityLevel -------------------------------------------------------------------------------

double vmafTarget(QualityLevel level);     // mean VMAF the quality search aims at
double referenceRatio(QualityLevel level); // the heuristic estimator's bitrate ratio
std::string_view explanation(QualityLevel level);

// --- TargetResolution ---------------------------------------------------------------------------

struct FrameSize {
    int width;
    int height;
    bool operator==(const FrameSize&) const = default;
};

// The box the output is fitted into; none for original.
std::optional<FrameSize> maxSize(TargetResolution resolution);

// --- OutputContainer ----------------------------------------------------------------------------

std::string_view fileExtension(OutputContainer container); // without the dot
