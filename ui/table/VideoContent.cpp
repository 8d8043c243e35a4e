/*
 * Condenses probed media info into the texts and flags of the video cells. A file row first
 * settles which kind of cell it is and fills in the facts only when a video stream exists. A
 * folder row gathers one codec, class and combination per file with video, then merges them by
 * frequency.
 */
#include "ui/table/VideoContent.h"

#include "display/Fmt.h"
#include "ui/table/Frequency.h"

#include <fmt/format.h>

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

} // namespace

VideoContent VideoContent::of(const FileItem& file) {
    VideoContent content;
    const auto& info = file.info();
    if (!info) {
        // Without info, a probe error is what tells an unreadable file from one still being
        // probed.
        content.kind = file.probeError() ? Kind::unreadable : Kind::probing;
        return content;
    }
    if (!info->video) {
        content.kind = Kind::noVideo;
        return content;
    }
    const VideoStreamInfo& video = *info->video;
    content.kind = Kind::facts;
    content.codec = video.codecDisplay();
    content.modern = video.isModern();
    content.resolution = video.resolutionClass();
    content.hdr = video.isHDR();
    content.interlaced = video.isInterlaced();
    content.bitrate = Fmt::bitrate(info->videoBitrate());
    return content;
}

FolderVideoContent FolderVideoContent::of(const std::vector<FileItemPtr>& files) {
    FolderVideoContent content;
    std::vector<std::string> codecs;
    std::vector<std::string> classes;
    std::vector<std::string> combinations;
    double bitrateSum = 0;
    // Starts true for the and-chain below; it is copied only after at least one file has counted,
    // so a folder without video keeps false.
    bool allModern = true;
    for (const auto& file : files) {
        const auto& info = file->info();
        if (!info || !info->video) {
            continue;
        }
        codecs.push_back(info->video->codecDisplay());
        classes.push_back(info->video->resolutionClass());
        // Reads the two entries just pushed, so it has to come after them.
        combinations.push_back(codecs.back() + " " + classes.back());
        bitrateSum += info->videoBitrate();
        allModern = allModern && info->video->isModern();
    }
    if (codecs.empty()) {
        return content;
    }
    const auto distinctClasses = byFrequency(classes);
    content.empty = false;
    content.codecs = joined(byFrequency(codecs), "/");
    content.allModern = allModern;
    content.classes = joined(distinctClasses, "/");
    content.mixedClasses = distinctClasses.size() > 1;
    // A plain mean per file, not weighted by length: bitrates of 4 and 8 give 6. codecs holds one
    // entry per counted file, and the return above rules out a division by zero.
    content.meanBitrate = "Ø " + Fmt::bitrate(bitrateSum / static_cast<double>(codecs.size()));
    content.tooltip = frequencyTooltip(countByFrequency(combinations));
    return content;
}

std::string fileCountText(std::size_t files) {
    // Only 1 takes the singular; 0 gives "0 Dateien".
    return files == 1 ? std::string("1 Datei") : fmt::format("{} Dateien", files);
}
