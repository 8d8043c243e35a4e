/*
 * Turns the conversion settings into JSON and back, and builds the key for results that depend on
 * the encoded video. Reading starts from a default object; for each key a typed reader returns a
 * value or nothing, and take overwrites the field only when there is a value. One bad entry
 * therefore costs only its own field, while malformed text or a document that is not an object
 * throws. The key names in toJson and fromJson must stay identical, or a setting is silently lost
 * on the next load.
 */
#include "engine/media/ConversionSettings.h"

#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

using nlohmann::json;

namespace {

// Each reader gives a value only when the key is present and holds exactly the field's type;
// otherwise the caller keeps its default, whatever the other keys hold.

const json* member(const json::object_t& object, const char* key) {
    // The pointer refers into the caller's document and is valid only while that is alive and
    // unchanged. A JSON null yields a non-null pointer and is turned away by the readers' type
    // tests.
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

std::optional<bool> readBool(const json::object_t& object, const char* key) {
    const json* value = member(object, key);
    // Checked before get, which would throw on another type; 1 and "true" are refused, not
    // converted.
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<int> readInt(const json::object_t& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // numbers and a huge one would wrap when read as int64. 3000000000 exceeds the int maximum of
    // 2147483647 and gives nothing.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(n);
    }
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return static_cast<int>(n);
    }
    // Reached by other types and by floating-point numbers, so 2.0 is refused too.
    return std::nullopt;
}

template <class E> std::optional<E> readStringOption(const json::object_t& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return fromRawValue<E>(value->get_ref<const std::string&>());
}

std::optional<std::set<std::string>> readStringSet(const json::object_t& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    // Duplicates collapse in the set. An empty array gives an empty set, not nothing, so it
    // replaces the default "deu".
    std::set<std::string> result;
    for (const json& element : *value) {
        if (!element.is_string()) {
            return std::nullopt; // one wrong element spoils the whole list, not just itself
        }
        result.insert(element.get<std::string>());
    }
    return result;
}

// T is deduced from both arguments and must agree, so a reader of the wrong type for a field does
// not compile.
template <class T> void take(T& field, std::optional<T> value) {
    if (value) {
        field = std::move(*value);
    }
}

} // namespace

// A new setting that alters the encoded picture has to join this key, or results for different
// values would share one entry.
std::string ConversionSettings::videoKey() const {
    return fmt::format("{}-{}-{}-{}", rawValue(codec), rawValue(quality), rawValue(speed()),
                       rawValue(resolution));
}

json ConversionSettings::toJson() const {
    // Each inner pair starts with a string, which makes nlohmann build an object. The quality is
    // written as a number, which is why fromJson reads it with readInt.
    return json{
        {"codec", rawValue(codec)},
        {"quality", rawValue(quality)},
        {"resolution", rawValue(resolution)},
        {"audioLanguages", json(audioLanguages)},
        {"dropCommentary", dropCommentary},
        {"unknownAudio", rawValue(unknownAudio)},
        {"convertLosslessAudio", convertLosslessAudio},
        {"container", rawValue(container)},
        {"outputMode", rawValue(outputMode)},
        {"parallelJobs", parallelJobs},
        {"preventSleep", preventSleep},
        {"statusPage", statusPage},
    };
}

ConversionSettings ConversionSettings::fromJson(const json& document) {
    // Throws type_error for anything but an object: the caller then keeps its defaults.
    const auto& object = document.get_ref<const json::object_t&>();
    ConversionSettings settings;
    take(settings.codec, readStringOption<VideoCodecChoice>(object, "codec"));
    // Two steps, since a valid int may still be no level: 7 passes readInt, fails fromRawValue and
    // leaves the default high.
    if (auto raw = readInt(object, "quality")) {
        take(settings.quality, fromRawValue<QualityLevel>(*raw));
    }
    take(settings.resolution, readStringOption<TargetResolution>(object, "resolution"));
    take(settings.audioLanguages, readStringSet(object, "audioLanguages"));
    take(settings.dropCommentary, readBool(object, "dropCommentary"));
    take(settings.unknownAudio, readStringOption<UnknownAudioPolicy>(object, "unknownAudio"));
    take(settings.convertLosslessAudio, readBool(object, "convertLosslessAudio"));
    take(settings.container, readStringOption<OutputContainer>(object, "container"));
    take(settings.outputMode, readStringOption<OutputMode>(object, "outputMode"));
    // Any int is accepted as it stands, 0 and negative counts included.
    take(settings.parallelJobs, readInt(object, "parallelJobs"));
    take(settings.preventSleep, readBool(object, "preventSleep"));
    take(settings.statusPage, readBool(object, "statusPage"));
    return settings;
}

ConversionSettings ConversionSettings::fromJsonText(std::string_view text) {
    // Text such as "[]" parses, then fails in fromJson with a type_error, so callers have two
    // kinds of exception to handle.
    return fromJson(json::parse(text));
}

// The indent of -1 puts everything on one line. Under the default strict handling, dump would
// throw on invalid UTF-8; here bad bytes become U+FFFD, so such a code does not read back
// unchanged.
std::string ConversionSettings::toJsonText() const {
    // Language codes come from files and need not be valid UTF-8.
    return toJson().dump(-1, ' ', false, json::error_handler_t::replace);
}
