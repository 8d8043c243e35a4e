#pragma once

#include "engine/media/ConversionOptions.h"

#include <optional>
#include <string_view>

// The expected size and encode time of one planned file.
struct SizeEstimate {
    // How far the estimate can be trusted; ordered, a smaller value is less trustworthy.
    enum class Kind { heuristic = 0, calibrated = 1, measured = 2, exact = 3 };

    double videoBytes = 0;
    double audioBytes = 0;
    double otherBytes = 0; // subtitles and container overhead
    Kind kind = Kind::heuristic;
    std::optional<double> vmaf; // expected VMAF, known only from a measurement
    double encodeSeconds = 0;

    double total() const { return videoBytes + audioBytes + otherBytes; }

    bool operator==(const SizeEstimate&) const = default;
};

template <> struct OptionCases<SizeEstimate::Kind> {
    static constexpr std::array values{SizeEstimate::Kind::heuristic, SizeEstimate::Kind::calibrated,
                                       SizeEstimate::Kind::measured, SizeEstimate::Kind::exact};
};

// 0 to 3; fromRawValue<SizeEstimate::Kind>(raw) accepts exactly these.
int rawValue(SizeEstimate::Kind kind);
// German label shown in the summary ("grob geschätzt" ... "genau").
std::string_view label(SizeEstimate::Kind kind);
