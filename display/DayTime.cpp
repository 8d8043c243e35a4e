#include "display/Fmt.h"

#include <chrono>
#include <memory>
#include <optional>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Fmt {
namespace {

// Weekday abbreviations and the clock are always German, whatever the user's locale.
const icu::Locale& german() {
    static const icu::Locale locale("de_DE");
    return locale;
}

std::unique_ptr<icu::TimeZone> timeZone(std::string_view zoneId) {
    if (zoneId.empty()) {
        // ICU reads TZ first, then the system's zone.
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    }
    const auto id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.data(), static_cast<int32_t>(zoneId.size())));
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

UDate icuDate(platform::TimePoint moment) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

std::string formatted(const char* pattern, UDate date, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern, -1, US_INV), german(), status);
    if (U_FAILURE(status)) {
        return "\u2013";
    }
    format.setTimeZone(zone);
    icu::UnicodeString text;
    format.format(date, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Whole calendar days from the day of `now` to the day of `when` in `zone`. Counted on the local
// dates, not in 24-hour steps, so that a day of 23 or 25 hours (a clock change) still counts as one.
std::optional<std::int32_t> dayDifference(UDate now, UDate when, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, german(), status);
    calendar.setTime(now, status);
    const std::int32_t today = calendar.get(UCAL_JULIAN_DAY, status);
    calendar.setTime(when, status);
    const std::int32_t day = calendar.get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return day - today;
}

} // namespace

std::string dayTime(platform::TimePoint when) {
    return dayTime(when, std::chrono::system_clock::now(), {});
}

std::string dayTime(platform::TimePoint when, platform::TimePoint now, std::string_view zoneId) {
    const std::unique_ptr<icu::TimeZone> zone = timeZone(zoneId);
    const UDate date = icuDate(when);
    const std::string time = formatted("HH:mm", date, *zone);
    const std::optional<std::int32_t> days = dayDifference(icuDate(now), date, *zone);
    if (days == 0) {
        return "Heute, " + time;
    }
    if (days == 1) {
        return "Morgen, " + time;
    }
    // Within the week (and for any day already past) the weekday says enough.
    const char* dayPattern = !days || *days < 7 ? "EE" : "d.M.";
    return formatted(dayPattern, date, *zone) + ", " + time;
}

} // namespace Fmt
