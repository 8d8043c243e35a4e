#pragma once

#include "engine/media/ConversionOptions.h"

#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>

// The user's choices about how files are converted. A plain value, stored as JSON by the model.
struct ConversionSettings {
    VideoCodecChoice codec = VideoCodecChoice::hevcX265;
    QualityLevel quality = QualityLevel::high;
    TargetResolution resolution = TargetResolution::original;
    std::set<std::string> audioLanguages{"deu"}; // normalised codes of the audio tracks to keep
    bool dropCommentary = true;
    UnknownAudioPolicy unknownAudio = UnknownAudioPolicy::keepAll;
    bool convertLosslessAudio = false;
    OutputContainer container = OutputContainer::mkv;
    OutputMode outputMode = OutputMode::replaceOriginal;
    int parallelJobs = 2; // the model runs at least 1
    bool preventSleep = true;
    bool statusPage = true;

    bool operator==(const ConversionSettings&) const = default;

    // Always normal: neither stored nor offered to the user.
    SpeedLevel speed() const { return SpeedLevel::normal; }

    // The key under which sample and quality-search results are filed: it covers exactly what
    // changes the encoded video ("hevcX265-2-1-original").
    std::string videoKey() const;

    // All twelve keys, enums as their raw values; never a "speed" key.
    nlohmann::json toJson() const;
    // Each key on its own: a missing, null, mistyped or unlisted value keeps that field's default.
    // Throws nlohmann::json::type_error when the document is not an object.
    static ConversionSettings fromJson(const nlohmann::json& document);
    // Parses the text first; a parse error (nlohmann::json::parse_error) passes through.
    static ConversionSettings fromJsonText(std::string_view text);
    std::string toJsonText() const;
};
