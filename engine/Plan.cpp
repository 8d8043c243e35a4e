/*
 * Derives from the decisions stored in a plan what its output holds: each audio stream's bitrate,
 * the streams that stay and the video filters to run.
 */
#include "engine/Plan.h"

#include <fmt/format.h>

double AudioDecision::outputBitrate() const {
    switch (action) {
    case StreamAction::keep:
        return stream.effectiveBitrate();
    case StreamAction::convert:
        return targetBitrate;
    // A dropped stream takes no room in the output, hence the 0 below.
    case StreamAction::drop:
        break;
    }
    return 0;
}

std::vector<AudioDecision> Plan::keptAudio() const {
    std::vector<AudioDecision> kept;
    for (const auto& decision : audio) {
        if (decision.action != StreamAction::drop) {
            kept.push_back(decision);
        }
    }
    return kept;
}

std::vector<SubtitleDecision> Plan::keptSubtitles() const {
    std::vector<SubtitleDecision> kept;
    for (const auto& decision : subtitles) {
        if (decision.action != StreamAction::drop) {
            kept.push_back(decision);
        }
    }
    return kept;
}

std::vector<std::string> Plan::videoFilters() const {
    std::vector<std::string> filters;
    // Deinterlacing comes before scaling, since resizing a picture that still holds two
    // interleaved fields would blend their lines.
    if (deinterlace) {
        filters.emplace_back(deinterlaceFilter);
    }
    if (scales) {
        filters.push_back(fmt::format("scale={}:{}:flags=lanczos", outputWidth, outputHeight));
    }
    return filters;
}
