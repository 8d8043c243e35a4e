/*
 * Formats the records of one file into the German texts of its detail sheet. The functions keep no
 * state: descriptions and badges cover single streams, while sizeRows() assembles the size grid
 * and calls vmafText() and stepsText() for its sample rows. Colours are given as tones and rows as
 * kinds, so fonts and layout are left to the widget that draws them.
 */
#include "ui/detail/DetailContent.h"

#include "display/Fmt.h"
#include "engine/media/Language.h"

#include <cmath>
#include <fmt/format.h>

namespace DetailContent {

// The caller must have checked that `info.video` is set; it is dereferenced unconditionally.
std::string videoDescription(const MediaInfo& info) {
    const VideoStreamInfo& video = *info.video;
    // A whole rate is shown without decimals and others with three: 25 stays "25", 29.97 becomes
    // "29,970".
    const bool wholeRate = std::isfinite(video.fps) && video.fps == std::round(video.fps);
    std::string text = fmt::format("{} {}×{}, {} fps, {} Bit", video.codecDisplay(), video.width, video.height,
                                   Fmt::number(video.fps, wholeRate ? 0 : 3), video.bitDepth);
    if (video.isHDR()) {
        text += ", HDR";
    }
    if (video.isInterlaced()) {
        text += ", interlaced";
    }
    return text + ", " + Fmt::bitrate(info.videoBitrate());
}

Badge videoBadge(const Plan& plan, const ConversionSettings& settings, bool hasSample) {
    if (plan.video.isCopy()) {
        return {plan.video.reason, Tone::green};
    }
    std::string text = fmt::format("→ {} {} ({}", shortName(settings.codec), title(settings.quality),
                                   qualityLabel(settings.codec, plan.qualityValue));
    // Either ending closes the bracket opened above. Without a sample the quality value is marked
    // as a starting point still to be measured.
    text += hasSample ? ")" : " als Start, wird gemessen)";
    if (plan.scales) {
        text += fmt::format(", {}×{}", plan.outputWidth, plan.outputHeight);
    }
    return {text, Tone::blue};
}

std::string audioDescription(const AudioStreamInfo& stream) {
    std::string text = Language::name(stream.language) + " · " + stream.codecDisplay() + " " +
                       stream.channelsDisplay() + " · " + Fmt::bitrate(stream.effectiveBitrate());
    if (stream.title) {
        text += " · „" + *stream.title + "“";
    }
    return text;
}

Badge audioBadge(const AudioDecision& decision) {
    switch (decision.action) {
    case StreamAction::keep:
        return {"bleibt", Tone::green};
    case StreamAction::convert:
        return {decision.reason, Tone::orange};
    case StreamAction::drop:
        // Leaves the switch for the return below, which also gives the function a result for a
        // value outside the listed ones.
        break;
    }
    return {"entfällt – " + decision.reason, Tone::secondary};
}

std::vector<SizeRow> sizeRows(const MediaInfo& info, const Plan& plan, const SizeEstimate& estimate,
                              const SampleResult* sample, const ConversionSettings& settings) {
    using Kind = SizeRow::Kind;
    const auto about = [](double bytes) { return "ca. " + Fmt::bytes(bytes); };
    std::vector<SizeRow> rows;
    rows.push_back({Kind::head, {}, "vorher", "nachher"});
    // When there is nothing to convert, the video and audio rows are left out, but the total and
    // the kind of estimate still appear.
    if (!plan.isNoop) {
        double audioBitrate = 0;
        // Sums the source's audio streams, including those the plan drops, because this is the
        // "before" side.
        for (const auto& stream : info.audio) {
            audioBitrate += stream.effectiveBitrate();
        }
        // Bits per second times seconds, divided by 8, gives bytes: 448,000 bit/s over 60 seconds
        // are 3,360,000 bytes.
        rows.push_back({Kind::part, "Video", Fmt::bytes(info.duration * info.videoBitrate() / 8),
                        about(estimate.videoBytes)});
        rows.push_back({Kind::part, "Ton", Fmt::bytes(audioBitrate * info.duration / 8), about(estimate.audioBytes)});
    }
    rows.push_back({Kind::total, "Gesamt", Fmt::bytes(info.fileSize), about(estimate.total())});
    rows.push_back({Kind::kind, {}, {}, std::string(label(estimate.kind))});
    if (sample) {
        rows.push_back({Kind::sample, "Stichprobe",
                        qualityLabel(settings.codec, sample->qualityValue) + " · " + Fmt::bitrate(sample->videoBitrate),
                        vmafText(*sample)});
        // A single step is no search; its value already stands in the sample row.
        if (sample->steps.size() >= 2) {
            rows.push_back({Kind::search, "Suche", stepsText(*sample), {}});
        }
    }
    if (plan.video.isEncode()) {
        rows.push_back({Kind::encodeTime, "Kodierzeit", {}, "ca. " + Fmt::duration(estimate.encodeSeconds)});
    }
    return rows;
}

std::string vmafText(const SampleResult& sample) {
    if (!sample.vmafMean) {
        return {};
    }
    std::string text = "VMAF " + Fmt::number(*sample.vmafMean, 1);
    // The worst value is optional by itself, so the text may end after the mean.
    if (sample.vmafWorst) {
        text += " (min. " + Fmt::number(*sample.vmafWorst, 1) + ")";
    }
    return text;
}

std::string stepsText(const SampleResult& sample) {
    std::string text;
    for (const auto& step : sample.steps) {
        if (!text.empty()) {
            text += " · ";
        }
        text += fmt::format("{} → {}", step.value, Fmt::number(step.vmaf.value_or(0), 1));
    }
    return text;
}

} // namespace DetailContent
