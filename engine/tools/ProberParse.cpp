// Reading ffprobe's JSON into a MediaInfo. ffprobe writes most numbers as text, some as JSON
// numbers, and leaves out what it does not know; every reader here accepts both forms and falls
// back to a default instead of failing.
#include "engine/media/Language.h"
#include "engine/tools/Prober.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Prober {
namespace {

using Json = nlohmann::json;
using Tags = std::map<std::string, std::string, std::less<>>;

// Returns a pointer into `object`, so it stays valid only while that JSON value lives unchanged. A
// parent that is no object and a missing key both give null, which the readers below accept;
// lookups can therefore be nested without checks in between. A key that holds JSON null gives a
// non-null pointer, and the readers turn that into no value.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json* value) {
    if (value != nullptr && value->is_string()) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The whole text as a finite floating-point number; surrounding blanks make it unreadable.
std::optional<double> textDouble(std::string_view s) {
    if (s.empty() || isBlank(s.front()) || isBlank(s.back())) {
        return std::nullopt;
    }
    return platform::parseDouble(s);
}

// An optional sign, then decimal digits only.
std::optional<std::int64_t> textInteger(std::string_view s) {
    // The sign is stripped only for the digit check; the number is read from `s`, sign included. A
    // lone "-" leaves no digits and is refused.
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return platform::parseInt(s);
}

// A finite double cut toward zero, when it fits a signed 64-bit integer.
std::optional<std::int64_t> truncated(double value) {
    // The upper bound is 2^63, the first double above the range: INT64_MAX itself has no exact
    // double, hence >= here. The lower bound -2^63 is representable and allowed. Casting a value
    // outside these bounds would be undefined behaviour.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

// Integer from a JSON value that is not text. Booleans count as 1 and 0, fractions are cut toward
// zero (2.9 gives 2), and null, arrays and objects give nothing.
std::optional<std::int64_t> numberInteger(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        // The library keeps large positive integers as unsigned; above INT64_MAX the conversion
        // below would turn them into negative numbers.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return truncated(value.get<double>());
    }
    return std::nullopt;
}

// Accepts a JSON number or a string holding one. Booleans give no value here, although toInt reads
// them as 1 and 0.
std::optional<double> toDouble(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return platform::finite(value->get<double>());
    }
    if (value->is_string()) {
        return textDouble(value->get_ref<const std::string&>());
    }
    return std::nullopt;
}

// The integer reading comes first because a double would round values above 2^53. Text such as
// "1536.7" fails it and then gives 1536 by way of the double.
std::optional<std::int64_t> intFromText(std::string_view s) {
    if (auto integer = textInteger(s)) {
        return integer;
    }
    if (auto floating = textDouble(s)) {
        return truncated(*floating);
    }
    return std::nullopt;
}

std::optional<std::int64_t> toInt(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return intFromText(value->get_ref<const std::string&>());
    }
    return numberInteger(*value);
}

// For fields held as int: a value beyond int's range is as unreadable as text.
std::optional<int> narrow(std::optional<std::int64_t> value) {
    if (!value || *value > INT32_MAX || *value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// The numbers among the pieces of `s` split at `separator` (empty pieces dropped).
std::vector<double> numbersBetween(std::string_view s, char separator) {
    std::vector<double> numbers;
    std::size_t start = 0;
    // `<=` together with `end + 1` ends the loop: the last piece sets `end` to the size, so
    // `start` passes it. Empty text runs once and adds nothing.
    while (start <= s.size()) {
        std::size_t end = s.find(separator, start);
        if (end == std::string_view::npos) {
            end = s.size();
        }
        if (end > start) {
            // Pieces that are not numbers are dropped too, so the result does not tell which piece
            // was missing; the callers check the count.
            if (auto number = textDouble(s.substr(start, end - start))) {
                numbers.push_back(*number);
            }
        }
        start = end + 1;
    }
    return numbers;
}

// "30000/1001" -> 29.97...; a rate of 200 or more is a time base, not a frame rate.
std::optional<double> frameRate(const Json* value) {
    std::optional<std::string> rate = text(value);
    if (!rate) {
        return std::nullopt;
    }
    std::vector<double> parts = numbersBetween(*rate, '/');
    // "0/0", which ffprobe writes for an unknown rate, stops here, before the division. The
    // negated comparisons would refuse NaN as well.
    if (parts.size() != 2 || !(parts[0] > 0) || !(parts[1] > 0)) {
        return std::nullopt;
    }
    double quotient = parts[0] / parts[1];
    // "90000/1" gives 90000 and is refused, so that videoStream can try its next source.
    if (!std::isfinite(quotient) || !(quotient < 200)) {
        return std::nullopt;
    }
    return quotient;
}

// "01:23:45.678" -> 5025.678; anything but three numbers gives 0.
double clockSeconds(std::string_view s) {
    std::vector<double> parts = numbersBetween(s, ':');
    if (parts.size() != 3) {
        return 0;
    }
    double seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    // Each part is finite, but huge hours can still overflow to infinity in the sum; 0 then means
    // unknown, as for a wrong count of parts.
    return std::isfinite(seconds) ? seconds : 0;
}

// The stream's tags with lower-cased keys (Matroska keeps BPS, DURATION in capitals) and texts
// as values. Of two keys that differ only in letter case, the first one in the object wins.
Tags tagTable(const Json& stream) {
    Tags tags;
    const Json* object = member(stream, "tags");
    if (object == nullptr || !object->is_object()) {
        return tags;
    }
    for (const auto& [key, value] : object->items()) {
        std::string valueText;
        if (value.is_string()) {
            valueText = value.get<std::string>();
        } else if (value.is_number()) {
            valueText = value.dump(); // digits, or the shortest form that reads back; never locale-bound
        } else if (value.is_boolean()) {
            valueText.assign(1, value.get<bool>() ? '1' : '0');
        } else {
            continue;
        }
        // emplace leaves an existing key alone. The object iterates in byte order with capitals
        // first, so "BPS" wins over "bps". Lookups in this table must use lower-case keys.
        tags.emplace(platform::lowercased(key), std::move(valueText));
    }
    return tags;
}

std::optional<std::string> tag(const Tags& tags, std::string_view key) {
    auto it = tags.find(key);
    return it == tags.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Reads fractional text too, cut toward zero: "1234.5" gives 1234, where tagInt64 gives nothing.
std::optional<std::int64_t> tagInt(const Tags& tags, std::string_view key) {
    std::optional<std::string> value = tag(tags, key);
    return value ? intFromText(*value) : std::nullopt;
}

// Whole numbers only; used for byte counts.
std::optional<std::int64_t> tagInt64(const Tags& tags, std::string_view key) {
    std::optional<std::string> value = tag(tags, key);
    return value ? textInteger(*value) : std::nullopt;
}

// Where a stream ends, in seconds from the file's start: ffprobe's "duration" (MP4, AVI, MPEG-TS)
// counts from the stream's own start, which a delayed track has later than the file's; Matroska's
// DURATION tag (mkvmerge writes DURATION-eng) is already the time of its end. None when neither gives
// a positive value.
std::optional<double> streamDuration(const Json& stream, const Tags& tags, double fileStart) {
    // A duration of zero or less counts as unstated, and the tags are tried next.
    if (std::optional<double> own = toDouble(member(stream, "duration")); own && *own > 0) {
        // With a file start of 0.5, a stream start of 2.0 and a duration of 60, the delay is 1.5
        // and the end 61.5. A missing start time counts as the file's start, so no delay; a stream
        // that begins before the file's start is not shortened.
        const double delay = toDouble(member(stream, "start_time")).value_or(fileStart) - fileStart;
        return *own + (delay > 0 ? delay : 0);
    }
    for (std::string_view key : {"duration", "duration-eng"}) {
        // A missing tag becomes empty text, for which clockSeconds gives 0, so the next key gets
        // its turn. The plain key goes before the one with the language suffix.
        if (double seconds = clockSeconds(tag(tags, key).value_or("")); seconds > 0) {
            return seconds;
        }
    }
    return std::nullopt;
}

bool flag(const Json& stream, std::string_view name) {
    const Json* disposition = member(stream, "disposition");
    // A missing flag gives an empty optional, which never equals 1, so it reads as false.
    return disposition != nullptr && toInt(member(*disposition, name)) == 1;
}

// The stream's own field wins over the tags, and the plain tag over the one with the language
// suffix. The first value that can be read is taken, in bits per second.
std::optional<std::int64_t> bitrate(const Json& stream, const Tags& tags) {
    if (auto value = toInt(member(stream, "bit_rate"))) {
        return value;
    }
    if (auto value = tagInt(tags, "bps")) {
        return value;
    }
    return tagInt(tags, "bps-eng");
}

// A stated bit depth wins; otherwise the pixel format's name decides: "yuv420p10le" gives 10, and
// "yuv420p" or no format at all gives 8.
int bitDepthOf(const Json& stream, const std::optional<std::string>& pixFmt) {
    if (auto bits = narrow(toInt(member(stream, "bits_per_raw_sample")))) {
        return *bits;
    }
    const std::string format = pixFmt.value_or("");
    if (format.find("10") != std::string::npos) {
        return 10;
    }
    if (format.find("12") != std::string::npos) {
        return 12;
    }
    return 8;
}

bool isDolbyVision(const Json& stream) {
    const Json* list = member(stream, "side_data_list");
    if (list == nullptr || !list->is_array()) {
        return false;
    }
    // ffprobe names this side data "DOVI configuration record"; matching a part of the name is
    // enough.
    for (const Json& entry : *list) {
        std::optional<std::string> type = text(member(entry, "side_data_type"));
        if (type && type->find("DOVI") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The view borrows the string's memory. A temporary passed in lives only to the end of the full
// expression, so use the result within the same call, as the callers do, and do not store it.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

VideoStreamInfo videoStream(const Json& stream, int index, std::string codec, const Tags& tags,
                            double fileStart) {
    VideoStreamInfo v;
    v.index = index;
    v.codec = std::move(codec);
    v.profile = text(member(stream, "profile"));
    // A width or height of 0 means unknown.
    v.width = narrow(toInt(member(stream, "width"))).value_or(0);
    v.height = narrow(toInt(member(stream, "height"))).value_or(0);
    // The average rate comes first, then r_frame_rate, then 25, so `fps` is always positive and
    // below 200.
    v.fps = frameRate(member(stream, "avg_frame_rate"))
                .value_or(frameRate(member(stream, "r_frame_rate")).value_or(25));
    v.pixFmt = text(member(stream, "pix_fmt"));
    // Needs `pixFmt`, so it must come after that assignment.
    v.bitDepth = bitDepthOf(stream, v.pixFmt);
    v.fieldOrder = text(member(stream, "field_order"));
    v.colorTransfer = text(member(stream, "color_transfer"));
    v.colorPrimaries = text(member(stream, "color_primaries"));
    v.colorSpace = text(member(stream, "color_space"));
    v.bitrate = bitrate(stream, tags);
    v.duration = streamDuration(stream, tags, fileStart);
    v.isDolbyVision = isDolbyVision(stream);
    return v;
}

AudioStreamInfo audioStream(const Json& stream, int index, std::string codec, const Tags& tags,
                            const std::optional<std::string>& title, double fileStart) {
    AudioStreamInfo a;
    a.index = index;
    a.codec = std::move(codec);
    a.profile = text(member(stream, "profile"));
    // An unknown channel count is taken as stereo.
    a.channels = narrow(toInt(member(stream, "channels"))).value_or(2);
    a.language = Language::normalize(view(tag(tags, "language")), view(title));
    a.title = title;
    a.bitrate = bitrate(stream, tags);
    a.sampleRate = narrow(toInt(member(stream, "sample_rate")));
    a.duration = streamDuration(stream, tags, fileStart);
    a.isDefault = flag(stream, "default");
    a.isForced = flag(stream, "forced");
    // Any one sign is enough: the comment flag, the flag for visually impaired listeners, or the
    // wording of the title.
    a.isCommentary = flag(stream, "comment") || flag(stream, "visual_impaired") ||
                     Language::looksLikeCommentary(view(title));
    return a;
}

SubtitleStreamInfo subtitleStream(const Json& stream, int index, std::string codec, const Tags& tags,
                                  const std::optional<std::string>& title) {
    SubtitleStreamInfo s;
    s.index = index;
    s.codec = std::move(codec);
    s.language = Language::normalize(view(tag(tags, "language")), view(title));
    s.title = title;
    // A title such as "English (Forced)" marks the track even when its disposition flag is not
    // set.
    s.isForced = flag(stream, "forced") ||
                 platform::lowercased(title.value_or("")).find("forced") != std::string::npos;
    s.isDefault = flag(stream, "default");
    s.byteSize = tagInt64(tags, "number_of_bytes");
    if (!s.byteSize) {
        s.byteSize = tagInt64(tags, "number_of_bytes-eng");
    }
    return s;
}

} // namespace

MediaInfo parse(const Json& json, const std::filesystem::path& file, std::int64_t fileSize,
                std::chrono::system_clock::time_point modified) {
    // Stands in for a missing or malformed "format", so that the lookups below need no null check.
    // It is static, so the pointer to it stays valid.
    static const Json emptyObject = Json::object();
    const Json* format = member(json, "format");
    if (format == nullptr || !format->is_object()) {
        format = &emptyObject;
    }

    MediaInfo info;
    info.url = file;
    info.fileSize = fileSize;
    info.modified = modified;
    info.duration = toDouble(member(*format, "duration")).value_or(0);
    info.formatName = text(member(*format, "format_name")).value_or("");
    // Passed to the stream readers, which measure a track's delay against it.
    const double fileStart = toDouble(member(*format, "start_time")).value_or(0);

    const Json* streams = member(json, "streams");
    if (streams == nullptr || !streams->is_array()) {
        // Without a stream list the result still carries the file's data and whatever the
        // container stated.
        return info;
    }
    for (const Json& stream : *streams) {
        if (!stream.is_object()) {
            continue;
        }
        int index = narrow(toInt(member(stream, "index"))).value_or(0);
        std::string codec = text(member(stream, "codec_name")).value_or("unbekannt");
        // The tags must be read before the title and the duration, which both draw on them.
        Tags tags = tagTable(stream);
        std::optional<std::string> title = tag(tags, "title");

        // Until something states a positive duration, any stream may supply it, whatever its kind.
        if (!(info.duration > 0)) {
            // Once a stream gives a positive duration, later streams no longer change it, even if
            // they end later. If none does, it ends as 0.
            info.duration = streamDuration(stream, tags, fileStart).value_or(0);
        }

        std::optional<std::string> kind = text(member(stream, "codec_type"));
        // A stream without a type matches no branch and is left out of the lists, though it may
        // have supplied the duration above. `codec` is moved in at most one branch.
        if (kind == "video") {
            // A cover picture is not the video; the next video stream may still be.
            if (!info.video && !flag(stream, "attached_pic")) {
                info.video = videoStream(stream, index, std::move(codec), tags, fileStart);
            }
        } else if (kind == "audio") {
            info.audio.push_back(audioStream(stream, index, std::move(codec), tags, title, fileStart));
        } else if (kind == "subtitle") {
            info.subtitles.push_back(subtitleStream(stream, index, std::move(codec), tags, title));
        } else if (kind == "attachment") {
            // Stores the stream's index as ffprobe reports it, not its position among the
            // attachments.
            info.attachmentIndexes.push_back(index);
        }
    }
    return info;
}

} // namespace Prober
