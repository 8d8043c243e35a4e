/*
 * Turns a finished plan into the argument list of one ffmpeg run, and a list into a shell line for
 * the log. ffmpeg applies options to the next file named, so order carries meaning: global
 * options, seek options, the input, stream maps, codec options and the output path last. Numbers
 * in options such as "-c:a:1" count the mapped streams of a type, so mapping and codec options
 * walk the same kept lists in the same order. No state is kept between calls.
 */
#include "engine/plan/CommandBuilder.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

namespace CommandBuilder {
namespace {

using Args = std::vector<std::string>;

// Takes an option and its value as one group, so that the two stay next to each other in the list.
void append(Args& args, std::initializer_list<std::string> items) {
    args.insert(args.end(), items.begin(), items.end());
}

// A re-encoded stream takes over its source's Matroska statistics tags, which then describe the
// old stream: blank them, in their plain and their "-eng" form.
void clearStaleTags(Args& args, std::string_view streams) {
    static constexpr std::array<std::string_view, 6> tags{"BPS",
                                                          "NUMBER_OF_BYTES",
                                                          "NUMBER_OF_FRAMES",
                                                          "_STATISTICS_TAGS",
                                                          "_STATISTICS_WRITING_APP",
                                                          "_STATISTICS_WRITING_DATE_UTC"};
    // `streams` is an output stream specifier: "a:1" gives "-metadata:s:a:1".
    const std::string option = fmt::format("-metadata:s:{}", streams);
    for (std::string_view tag : tags) {
        // An empty value after "=" makes ffmpeg delete the tag. Each key needs its own option, so
        // six tags in two forms add 24 elements.
        append(args, {option, fmt::format("{}=", tag), option, fmt::format("{}-eng=", tag)});
    }
}

// ffmpeg reads a relative name that begins with "-" as an option and one with a ":" as a protocol
// ("a:b.mkv"); "./" makes either a plain file name. Absolute paths are passed as they are.
std::string pathArgument(const std::filesystem::path& path) {
    // An empty path stays empty; with "./" it would name the current directory.
    if (path.is_absolute() || path.empty()) {
        return path.string();
    }
    return "./" + path.string();
}

bool needsQuoting(std::string_view element) {
    if (element.empty()) {
        return true; // an empty argument would vanish from a pasted line
    }
    return std::any_of(element.begin(), element.end(), [](char c) {
        // Fixed ranges do not depend on the locale. The bytes of a non-ASCII character such as "ä"
        // lie outside them and therefore lead to quoting.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        return !plain && std::string_view("_@%+=:,./-").find(c) == std::string_view::npos;
    });
}

// Between single quotes a POSIX shell takes every character literally except the single quote
// itself, so that is the only one to treat specially.
std::string shellQuoted(std::string_view element) {
    if (!needsQuoting(element)) {
        return std::string(element);
    }
    std::string text = "'";
    for (char c : element) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            text += "'\\''";
        } else {
            text += c;
        }
    }
    text += '\'';
    return text;
}

} // namespace

std::string format(double seconds) {
    return platform::formatFixed(seconds, 3);
}

// Holds output options only, so arguments() can insert the result anywhere between the input and
// the output path.
std::vector<std::string> encoderArguments(VideoCodecChoice codec, int qualityValue, SpeedLevel speed,
                                          const VideoStreamInfo& source, OutputContainer container) {
    Args args;
    switch (codec) {
    case VideoCodecChoice::keepVideo:
        return {"-c:v", "copy"};
    case VideoCodecChoice::hevcX265: {
        // x265 takes its parameters as one argument joined by colons, so every addition has to
        // begin with ":".
        std::string params = "log-level=error:aq-mode=3";
        if (source.isHDR()) {
            params += ":hdr10-opt=1:repeat-headers=1";
        }
        // The output is 10-bit for 8-bit sources too; pixel format and profile have to agree, so
        // change them together.
        args = {"-c:v",         "libx265",
                "-preset",      std::string(preset(codec, speed)),
                "-crf",         fmt::to_string(qualityValue),
                "-pix_fmt",     "yuv420p10le",
                "-profile:v",   "main10",
                "-x265-params", params};
        break;
    }
    case VideoCodecChoice::av1SVT:
        args = {"-c:v",     "libsvtav1",
                "-preset",  std::string(preset(codec, speed)),
                "-crf",     fmt::to_string(qualityValue),
                "-pix_fmt", "yuv420p10le"};
        break;
    }
    // Each colour value may be missing in the source and is passed on only when known. Without
    // them a player can take an HDR picture for a standard one and show wrong colours.
    if (source.isHDR()) {
        if (source.colorPrimaries) {
            append(args, {"-color_primaries", *source.colorPrimaries});
        }
        if (source.colorTransfer) {
            append(args, {"-color_trc", *source.colorTransfer});
        }
        if (source.colorSpace) {
            append(args, {"-colorspace", *source.colorSpace});
        }
    }
    // ffmpeg tags HEVC in MP4 as "hev1" by default, which Apple's players do not open; "hvc1" they
    // do.
    const auto output = outputCodec(codec);
    if (container == OutputContainer::mp4 && output && *output == "hevc") {
        append(args, {"-tag:v", "hvc1"});
    }
    return args;
}

// `plan` must have been made for this `info` and these `settings`: the stream indexes and the
// codec choices for the container are used without another check.
std::vector<std::string> arguments(const MediaInfo& info, const Plan& plan,
                                   const ConversionSettings& settings, const std::filesystem::path& output,
                                   const std::optional<Segment>& segment, bool videoOnly) {
    // With -nostdin ffmpeg cannot ask whether to overwrite, so -y answers beforehand. Progress
    // goes to standard output as key=value lines, while errors go to standard error.
    Args args{"-nostdin", "-hide_banner", "-y", "-loglevel", "error", "-progress", "pipe:1", "-nostats"};
    if (segment) {
        // Before the input, so that ffmpeg seeks in the input instead of decoding up to the start.
        append(args, {"-ss", format(segment->start), "-t", format(segment->length)});
    }
    append(args, {"-i", pathArgument(info.url)});

    // As soon as one -map is given, ffmpeg stops choosing streams by itself, so whatever is not
    // mapped here or below stays out of the output.
    if (info.video && !plan.video.isNone()) {
        append(args, {"-map", fmt::format("0:{}", info.video->index)});
    }
    // The position in these lists, not the source index, is the number used in "-c:a:0" or
    // "-c:s:0" below.
    const std::vector<AudioDecision> audio = videoOnly ? std::vector<AudioDecision>{} : plan.keptAudio();
    const std::vector<SubtitleDecision> subtitles =
        videoOnly ? std::vector<SubtitleDecision>{} : plan.keptSubtitles();
    if (videoOnly) {
        append(args, {"-an", "-sn", "-dn"});
    } else {
        for (const AudioDecision& decision : audio) {
            append(args, {"-map", fmt::format("0:{}", decision.stream->index)});
        }
        for (const SubtitleDecision& decision : subtitles) {
            append(args, {"-map", fmt::format("0:{}", decision.stream->index)});
        }
        for (int attachment : plan.attachments) {
            append(args, {"-map", fmt::format("0:{}", attachment)});
        }
    }
    // "-1" switches chapters off: they divide the whole film and do not suit a segment or a
    // sample.
    append(args, {"-map_metadata", "0", "-map_chapters", segment || videoOnly ? "-1" : "0"});

    if (info.video) {
        switch (plan.video.kind) {
        case VideoAction::Kind::none:
            break;
        case VideoAction::Kind::copy:
            append(args, {"-c:v", "copy"});
            // The tag belongs to the container, so a copied HEVC stream needs it just as an
            // encoded one does.
            if (settings.container == OutputContainer::mp4 && info.video->codec == "hevc") {
                append(args, {"-tag:v", "hvc1"});
            }
            break;
        case VideoAction::Kind::encode: {
            const std::vector<std::string> filters = plan.videoFilters();
            if (!filters.empty()) {
                // Filters are joined by commas into one chain, because a second -vf would replace
                // the first.
                std::string chain = filters.front();
                for (std::size_t i = 1; i < filters.size(); ++i) {
                    chain += ',' + filters[i];
                }
                append(args, {"-vf", chain});
            }
            const Args encoder = encoderArguments(settings.codec, plan.qualityValue, settings.speed(),
                                                  *info.video, settings.container);
            args.insert(args.end(), encoder.begin(), encoder.end());
            clearStaleTags(args, "v:0");
            break;
        }
        }
    }

    // The option is needed once per output, so the loop only notes whether any FLAC track is
    // copied; the container is tested afterwards.
    bool copiesFlacIntoMp4 = false;
    if (!videoOnly) {
        for (std::size_t i = 0; i < audio.size(); ++i) {
            const AudioDecision& decision = audio[i];
            if (decision.action == StreamAction::convert) {
                // Bitrates are held in bit/s and written in kbit/s: 640000 becomes "640k".
                append(args, {fmt::format("-c:a:{}", i), "eac3", fmt::format("-b:a:{}", i),
                              fmt::format("{}k", decision.targetBitrate / 1000)});
                if (decision.targetChannels) {
                    append(args, {fmt::format("-ac:a:{}", i), fmt::to_string(*decision.targetChannels)});
                }
                clearStaleTags(args, fmt::format("a:{}", i));
            } else {
                append(args, {fmt::format("-c:a:{}", i), "copy"});
                copiesFlacIntoMp4 = copiesFlacIntoMp4 || decision.stream->codec == "flac";
            }
            // The first kept track becomes the default one, whatever the source said.
            append(args, {fmt::format("-disposition:a:{}", i), i == 0 ? "default" : "0"});
        }
        for (std::size_t j = 0; j < subtitles.size(); ++j) {
            // Only a conversion sets a target codec, so a kept subtitle falls back to "copy".
            // Disposition "0" clears the source's flags, including default.
            const SubtitleDecision& decision = subtitles[j];
            append(args, {fmt::format("-c:s:{}", j), std::string(decision.targetCodec.value_or("copy")),
                          fmt::format("-disposition:s:{}", j), decision.stream->isForced ? "forced" : "0"});
        }
        if (!plan.attachments.empty()) {
            append(args, {"-c:t", "copy"});
        }
    }
    copiesFlacIntoMp4 = copiesFlacIntoMp4 && settings.container == OutputContainer::mp4;
    if (copiesFlacIntoMp4) {
        // ffmpeg 5.1 calls FLAC in MP4 experimental and refuses it otherwise.
        append(args, {"-strict", "experimental"});
    }

    // ffmpeg holds packets back until every output stream is set up. A late first packet in one
    // stream can overflow the default queue and end the run.
    append(args, {"-max_muxing_queue_size", "4096"});
    if (settings.container == OutputContainer::mkv) {
        append(args, {"-f", "matroska"});
    } else {
        // +faststart moves the index to the front of the finished file, so playback can begin
        // before all of it has loaded.
        append(args, {"-f", "mp4", "-movflags", "+faststart"});
    }
    args.push_back(pathArgument(output));
    return args;
}

std::string displayString(const std::filesystem::path& executable,
                          const std::vector<std::string>& arguments) {
    std::string line = shellQuoted(executable.string());
    for (const std::string& argument : arguments) {
        line += ' ';
        line += shellQuoted(argument);
    }
    return line;
}

} // namespace CommandBuilder
