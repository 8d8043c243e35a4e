/*
 * Derives from a finished plan, without changing it, which streams stay, what bitrate an audio
 * stream adds and which video filters apply.
 */
#include "engine/plan/Plan.h"

#include <fmt/format.h>

double AudioDecision::outputBitrate() const {
    switch (action) {
    case StreamAction::keep:
        return stream->effectiveBitrate();
    case StreamAction::convert:
        return targetBitrate;
    case StreamAction::drop:
        break;
    }
    return 0;
}

namespace {

// Keeps the order, because a decision's position in the result becomes its stream number in the
// ffmpeg options.
template <class Decision> std::vector<Decision> notDropped(const std::vector<Decision>& decisions) {
    std::vector<Decision> kept;
    for (const Decision& decision : decisions) {
        if (decision.action != StreamAction::drop) {
            kept.push_back(decision);
        }
    }
    return kept;
}

} // namespace

std::vector<AudioDecision> Plan::keptAudio() const {
    return notDropped(audio);
}

std::vector<SubtitleDecision> Plan::keptSubtitles() const {
    return notDropped(subtitles);
}

std::vector<std::string> Plan::videoFilters() const {
    std::vector<std::string> filters;
    // Deinterlacing has to come first: scaling would blend lines of both fields, which could then
    // no longer be separated.
    if (deinterlace) {
        filters.emplace_back(deinterlaceFilter);
    }
    if (scales) {
        filters.push_back(fmt::format("scale={}:{}:flags=lanczos", outputWidth, outputHeight));
    }
    return filters;
}
