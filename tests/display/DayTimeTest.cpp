/*
 * Checks the German text Fmt::dayTime gives for one moment as seen from another: today, tomorrow,
 * a weekday or a date, then the clock time. Moments are built in UTC and the zone is passed by
 * name, so the fixed expectations do not depend on where the suite runs. The last two tests
 * differ: one follows the TZ variable, the other reads the real clock.
 */
#include "display/Fmt.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono;

// A moment given in UTC.
platform::TimePoint utc(int y, unsigned m, unsigned d, int h, int min) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min};
}

// Rows name `now` before `when`, while Fmt::dayTime takes `when` first; both have the same type,
// so a swap would still compile.
struct Case {
    const char* zone;
    platform::TimePoint now;
    platform::TimePoint when;
    const char* expected;
};

// Friday 18 December 2026, 10:00 in Berlin (09:00 UTC).
const platform::TimePoint friday = utc(2026, 12, 18, 9, 0);

// Rows sit a minute apart where the wording changes: 22:59 UTC is 23:59 in Berlin, 23:00 UTC
// already the next day. Ahead, the weekday form ends after six days; backwards, a moment seven
// days ago still reads as a weekday, the same one as today.
TEST(FmtDayTime, TodayTomorrowWeekdayOrDate) {
    for (const Case& c : {
             Case{"Europe/Berlin", friday, utc(2026, 12, 18, 21, 15), "Heute, 22:15"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 17, 23, 5), "Heute, 00:05"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 18, 22, 59), "Heute, 23:59"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 18, 23, 0), "Morgen, 00:00"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 19, 7, 30), "Morgen, 08:30"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 20, 8, 30), "So., 09:30"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 24, 22, 59), "Do., 23:59"},   // 6 days ahead
             Case{"Europe/Berlin", friday, utc(2026, 12, 24, 23, 0), "25.12., 00:00"}, // 7 days ahead
             Case{"Europe/Berlin", friday, utc(2026, 12, 27, 8, 30), "27.12., 09:30"},
             Case{"Europe/Berlin", friday, utc(2027, 1, 5, 8, 30), "5.1., 09:30"},  // no leading zeros
             Case{"Europe/Berlin", friday, utc(2026, 12, 17, 8, 30), "Do., 09:30"}, // yesterday
             Case{"Europe/Berlin", friday, utc(2026, 12, 11, 8, 30), "Fr., 09:30"}, // a week ago
             Case{"Europe/Berlin", friday, utc(2026, 12, 12, 8, 30), "Sa., 09:30"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 14, 8, 30), "Mo., 09:30"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 15, 8, 30), "Di., 09:30"},
             Case{"Europe/Berlin", friday, utc(2026, 12, 16, 8, 30), "Mi., 09:30"},
         }) {
        EXPECT_EQ(Fmt::dayTime(c.when, c.now, c.zone), c.expected) << c.expected;
    }
}

TEST(FmtDayTime, TheDayIsTheOneOfTheGivenZone) {
    // This is 13:00 in Berlin, 07:00 in New York and 21:00 in Tokyo, the same date in all of them,
    // so only the zone's reading of `lateUtc` decides between today and tomorrow.
    const platform::TimePoint now = utc(2026, 12, 18, 12, 0);
    const platform::TimePoint lateUtc = utc(2026, 12, 18, 23, 30);
    for (const Case& c : {
             Case{"UTC", now, lateUtc, "Heute, 23:30"}, Case{"Europe/Berlin", now, lateUtc, "Morgen, 00:30"},
             Case{"America/New_York", now, lateUtc, "Heute, 18:30"},
             Case{"Asia/Tokyo", now, lateUtc, "Morgen, 08:30"},
             Case{"No/Such_Zone", now, lateUtc, "Heute, 23:30"}, // unknown: read as UTC
         }) {
        EXPECT_EQ(Fmt::dayTime(c.when, c.now, c.zone), c.expected) << c.zone;
    }
}

// Berlin moves its clocks on 29 March 2026 (02:00 -> 03:00, a day of 23 hours) and on
// 25 October 2026 (03:00 -> 02:00, 25 hours). Days are counted on the calendar, not in 24-hour steps.
TEST(FmtDayTime, ClockChangeDays) {
    // Berlin's offset grows to two hours at 01:00 UTC on Sunday: 00:30 UTC reads 01:30, but 01:30
    // UTC reads 03:30.
    const platform::TimePoint saturdayMarch = utc(2026, 3, 28, 11, 0);    // 12:00 CET
    // On Sunday 22:59 UTC, 48 hours 59 minutes have passed since Saturday began in Berlin; 24-hour
    // steps would count two days and miss "Morgen".
    const platform::TimePoint saturdayOctober = utc(2026, 10, 24, 10, 0); // 12:00 CEST
    for (const Case& c : {
             Case{"Europe/Berlin", saturdayMarch, utc(2026, 3, 29, 0, 30), "Morgen, 01:30"},
             Case{"Europe/Berlin", saturdayMarch, utc(2026, 3, 29, 1, 30), "Morgen, 03:30"},
             Case{"Europe/Berlin", saturdayMarch, utc(2026, 3, 29, 21, 59), "Morgen, 23:59"},
             // 47.5 hours after the start of Saturday, yet two calendar days on.
             Case{"Europe/Berlin", saturdayMarch, utc(2026, 3, 29, 22, 30), "Mo., 00:30"},
             Case{"Europe/Berlin", utc(2026, 3, 29, 10, 0), utc(2026, 3, 28, 23, 30), "Heute, 00:30"},
             Case{"Europe/Berlin", saturdayOctober, utc(2026, 10, 25, 0, 30), "Morgen, 02:30"},
             Case{"Europe/Berlin", saturdayOctober, utc(2026, 10, 25, 1, 30), "Morgen, 02:30"}, // again
             Case{"Europe/Berlin", saturdayOctober, utc(2026, 10, 25, 22, 59), "Morgen, 23:59"},
             Case{"Europe/Berlin", saturdayOctober, utc(2026, 10, 25, 23, 0), "Mo., 00:00"},
             Case{"Europe/Berlin", utc(2026, 10, 25, 22, 30), utc(2026, 10, 24, 22, 0), "Heute, 00:00"},
         }) {
        EXPECT_EQ(Fmt::dayTime(c.when, c.now, c.zone), c.expected) << c.expected;
    }
}

// The suite runs with TZ set (see the test list); an empty zone id follows it.
TEST(FmtDayTime, UserZoneFollowsTz) {
    const char* tz = std::getenv("TZ");
    // An empty TZ is skipped too, as it would compare the empty zone id with itself.
    if (tz == nullptr || *tz == '\0') {
        GTEST_SKIP() << "TZ is not set";
    }
    const platform::TimePoint now = utc(2026, 12, 18, 12, 0);
    for (const platform::TimePoint when : {utc(2026, 12, 18, 14, 0), utc(2026, 12, 18, 23, 30),
                                           utc(2026, 12, 24, 6, 0), utc(2027, 2, 1, 6, 0)}) {
        // This would also hold if both sides fell back to UTC; the fixed text below rules that out
        // for Tokyo, nine hours ahead.
        EXPECT_EQ(Fmt::dayTime(when, now, ""), Fmt::dayTime(when, now, tz));
    }
    if (std::string(tz) == "Asia/Tokyo") {
        EXPECT_EQ(Fmt::dayTime(utc(2026, 12, 18, 23, 30), now, ""), "Morgen, 08:30");
    }
}

TEST(FmtDayTime, NowIsTheRealClockByDefault) {
    const platform::TimePoint now = system_clock::now();
    // The extra minute covers a midnight between the two clock reads: `now` itself would then be
    // yesterday, which reads as a weekday.
    const std::string text = Fmt::dayTime(now + minutes{1});
    // "Heute, HH:mm", unless the minute crossed midnight between the two reads.
    EXPECT_TRUE(text.starts_with("Heute, ") || text.starts_with("Morgen, ")) << text;
}

} // namespace
