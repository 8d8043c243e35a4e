/*
 * Small builders that tests nest: tracks go into a plan, and a plan or a probe result goes into a
 * file item. Nothing is read from disk.
 */
#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "model/FileItem.h"

#include <memory>
#include <string>
#include <vector>

// Hand-made records for the cell tests: a file below /Filme with a probe result of the given shape.
namespace tabletest {

// An hour of video at 25 frames per second without audio tracks; a test that needs some adds them
// to the result.
inline MediaInfo video(const std::string& codec, int width, int height, std::int64_t bitrate = 4'000'000) {
    MediaInfo info;
    info.fileSize = 1'000'000'000;
    info.duration = 3600;
    VideoStreamInfo stream;
    stream.codec = codec;
    stream.width = width;
    stream.height = height;
    stream.fps = 25;
    stream.bitrate = bitrate;
    info.video = stream;
    return info;
}

inline AudioDecision track(int index, const std::string& language, StreamAction action,
                           std::string reason = "Sprache behalten") {
    AudioDecision decision;
    decision.stream = AudioStreamInfo{.index = index, .codec = "ac3", .channels = 6, .language = language};
    decision.action = action;
    decision.reason = std::move(reason);
    return decision;
}

inline Plan planWith(std::vector<AudioDecision> audio) {
    Plan plan;
    plan.video = VideoAction::encode();
    plan.audio = std::move(audio);
    return plan;
}

// By default the file counts as probed with an empty result; pass std::nullopt for one without a
// result. The url is copied from the item so that both name the same file.
inline MutableFileItemPtr file(const std::string& name, std::optional<MediaInfo> info = MediaInfo{}) {
    auto item = std::make_shared<FileItem>("/Filme/" + name, "/Filme");
    if (info) {
        info->url = item->url();
        item->setInfo(std::move(info));
    }
    return item;
}

// The item has the empty default probe result, so only the plan carries track details.
inline MutableFileItemPtr planned(const std::string& name, Plan plan) {
    auto item = file(name);
    item->setPlan(std::move(plan));
    return item;
}

} // namespace tabletest
