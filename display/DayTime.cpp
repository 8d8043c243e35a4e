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

std::unique_ptr<icu::TimeZone> timeZone(std::string_view zoneId) {
    if (zoneId.empty()) {
        // ICU reads TZ first, then the system's zone.
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    }
    const auto id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.data(), static_cast<int32_t>(zoneId.size())));
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

// The formatters and the calendar of one time zone. Making them costs far more than using them
// (the status document asks for one text per folder), so each thread keeps the last zone's set;
// ICU's formatters must not be shared between threads.
class ZoneFormats {
public:
    explicit ZoneFormats(std::string_view zoneId) : id_(zoneId) {
        // Weekday abbreviations and the clock are always German, whatever the user's locale.
        const icu::Locale german("de_DE");
        const std::unique_ptr<icu::TimeZone> zone = timeZone(zoneId);
        time_ = make("HH:mm", german, *zone);
        weekday_ = make("EE", german, *zone);
        date_ = make("d.M.", german, *zone);
        UErrorCode status = U_ZERO_ERROR;
        auto calendar = std::make_unique<icu::GregorianCalendar>(*zone, german, status);
        if (U_SUCCESS(status)) {
            calendar_ = std::move(calendar);
        }
    }

    const std::string& id() const { return id_; }

    std::string time(UDate date) const { return formatted(time_.get(), date); }
    std::string weekday(UDate date) const { return formatted(weekday_.get(), date); }
    std::string date(UDate date) const { return formatted(date_.get(), date); }

    // Whole calendar days from the day of `from` to the day of `to`. Counted on the local dates,
    // not in 24-hour steps, so that a day of 23 or 25 hours (a clock change) still counts as one.
    std::optional<std::int32_t> dayDifference(UDate from, UDate to) const {
        if (!calendar_) {
            return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(from, status);
        const std::int32_t first = calendar_->get(UCAL_JULIAN_DAY, status);
        calendar_->setTime(to, status);
        const std::int32_t second = calendar_->get(UCAL_JULIAN_DAY, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return second - first;
    }

private:
    static std::unique_ptr<icu::SimpleDateFormat> make(const char* pattern, const icu::Locale& locale,
                                                       const icu::TimeZone& zone) {
        UErrorCode status = U_ZERO_ERROR;
        auto format =
            std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern, -1, US_INV), locale, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        format->setTimeZone(zone);
        return format;
    }

    static std::string formatted(const icu::SimpleDateFormat* format, UDate date) {
        if (format == nullptr) {
            return "\u2013";
        }
        icu::UnicodeString text;
        format->format(date, text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }

    std::string id_;
    std::unique_ptr<icu::SimpleDateFormat> time_, weekday_, date_;
    std::unique_ptr<icu::Calendar> calendar_;
};

const ZoneFormats& formatsFor(std::string_view zoneId) {
    thread_local std::unique_ptr<ZoneFormats> formats;
    if (!formats || formats->id() != zoneId) {
        formats = std::make_unique<ZoneFormats>(zoneId);
    }
    return *formats;
}

UDate icuDate(platform::TimePoint moment) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

} // namespace

std::string dayTime(platform::TimePoint when) {
    return dayTime(when, std::chrono::system_clock::now(), {});
}

std::string dayTime(platform::TimePoint when, platform::TimePoint now, std::string_view zoneId) {
    const ZoneFormats& formats = formatsFor(zoneId);
    const UDate date = icuDate(when);
    const std::string time = formats.time(date);
    const std::optional<std::int32_t> days = formats.dayDifference(icuDate(now), date);
    if (days == 0) {
        return "Heute, " + time;
    }
    if (days == 1) {
        return "Morgen, " + time;
    }
    // Within the week (and for any day already past) the weekday says enough.
    const bool withinWeek = !days || *days < 7;
    return (withinWeek ? formats.weekday(date) : formats.date(date)) + ", " + time;
}

} // namespace Fmt
