#include "engine/convert/LengthCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <vector>

namespace LengthCheck {

namespace {

// The allowed difference from an expected length: 1.5 % but at least 3 s above 30 s, 2 % but at least
// half a second at or below (a truncated short clip exits 0 all the same).
double allowance(double expected) {
    return expected > 30 ? std::fmax(expected * 0.015, 3.0) : std::fmax(expected * 0.02, 0.5);
}

std::int64_t wholeSeconds(double seconds) {
    return static_cast<std::int64_t>(std::trunc(seconds));
}

// "<actual> s statt <expected> s", in whole seconds; to a tenth where whole seconds would read alike
// ("6,6 s statt 6,0 s", not "6 s statt 6 s").
std::string lengths(double actual, double expected) {
    if (wholeSeconds(actual) != wholeSeconds(expected)) {
        return fmt::format("{} s statt {} s", wholeSeconds(actual), wholeSeconds(expected));
    }
    auto tenths = [](double seconds) {
        std::string text = fmt::format("{:.1f}", seconds);
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    return fmt::format("{} s statt {} s", tenths(actual), tenths(expected));
}

bool differs(double actual, double expected) {
    return !(std::fabs(actual - expected) <= allowance(expected));
}

// A kept track: the length it should have (the source's) and the one it has in the result.
struct KeptTrack {
    std::string name; // "Videospur", "Tonspur <n>" (n counts the source's audio tracks)
    std::optional<double> expected;
    std::optional<double> actual;
};

// A source track's own length, unless it claims to run past the source's container: a stale tag
// (left by a tool that cut the file) may say so, a real track cannot.
std::optional<double> trusted(std::optional<double> own, double container) {
    if (own && container > 0 && *own > container + allowance(container)) {
        return container;
    }
    return own;
}

} // namespace

std::optional<std::string> mismatch(const MediaInfo& source, const Plan& plan, const MediaInfo& result) {
    std::vector<KeptTrack> tracks;
    if (!plan.video.isNone() && source.video) {
        tracks.push_back({"Videospur", trusted(source.video->duration, source.duration),
                          result.video ? result.video->duration : std::nullopt});
    }
    const bool paired = result.audio.size() == plan.keptAudio().size();
    std::size_t output = 0;
    for (std::size_t i = 0; i < plan.audio.size(); ++i) {
        const AudioDecision& decision = plan.audio[i];
        if (decision.action == StreamAction::drop) {
            continue;
        }
        tracks.push_back({fmt::format("Tonspur {}", i + 1), trusted(decision.stream->duration, source.duration),
                          paired ? result.audio[output].duration : std::nullopt});
        ++output;
    }

    // The result's container must hold the longest kept track (a dropped longer track lengthens only
    // the source's container) and may not run past the source's container (a kept subtitle may
    // lengthen both).
    double longest = 0;
    for (const KeptTrack& track : tracks) {
        longest = std::fmax(longest, track.expected.value_or(0));
    }
    const double shortest = longest > 0 ? longest : source.duration;
    const double widest = std::fmax(shortest, source.duration);
    if (shortest > 0) {
        const bool tooShort = !(result.duration >= shortest - allowance(shortest));
        if (tooShort || result.duration > widest + allowance(widest)) {
            return fmt::format("Laufzeit {}.", lengths(result.duration, tooShort ? shortest : widest));
        }
    }
    for (const KeptTrack& track : tracks) {
        if (track.expected && track.actual && differs(*track.actual, *track.expected)) {
            return fmt::format("{} endet nach {}.", track.name, lengths(*track.actual, *track.expected));
        }
    }
    return std::nullopt;
}

} // namespace LengthCheck
