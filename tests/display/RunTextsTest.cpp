/*
 * Checks the summary texts of a conversion run against RunStats values filled in by hand. Counts
 * become the list of outcomes, and files in none of the counted outcomes read as "abgebrochen".
 * The current time is passed in, so the real clock plays no part.
 */
#include "display/RunTexts.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using namespace std::chrono;

const platform::TimePoint start = sys_days{year{2026} / 12 / 18} + hours{9};

// Rows fill this by position. `total` is independent of the rest: {18, 12, 1, 2} leaves 18 - 15 =
// 3 files as aborted.
struct Counts {
    int total, converted, noSavings, failed;
};

RunStats finishedRun(Counts c, seconds took) {
    RunStats run;
    run.started = start;
    run.finished = start + took;
    run.total = c.total;
    run.converted = c.converted;
    run.noSavings = c.noSavings;
    run.failed = c.failed;
    return run;
}

TEST(RunTexts, FinishedTextNamesEachOutcome) {
    struct Case {
        Counts counts;
        seconds took;
        const char* expected;
    };
    for (const Case& c : {
             Case{{12, 12, 0, 0}, 3900s, "Fertig: 12 konvertiert \u2013 Dauer 1 h 5 min"},
             Case{{5, 0, 0, 0}, 95s, "Fertig: 0 konvertiert \u00b7 5 abgebrochen \u2013 Dauer 2 min"},
             Case{{18, 12, 1, 2},
                  3900s,
                  "Fertig: 12 konvertiert \u00b7 1 ohne Ersparnis übersprungen \u00b7 2 mit Fehler \u00b7 "
                  "3 abgebrochen \u2013 Dauer 1 h 5 min"},
             Case{{3, 1, 0, 2}, 40s, "Fertig: 1 konvertiert \u00b7 2 mit Fehler \u2013 Dauer 40 s"},
             Case{{1200, 1000, 0, 0},
                  7199s,
                  "Fertig: 1000 konvertiert \u00b7 200 abgebrochen \u2013 Dauer 1 h 59 min"},
             Case{{2, 0, 0, 0}, 0s, "Fertig: 0 konvertiert \u00b7 2 abgebrochen \u2013 Dauer \u2013"},
         }) {
        const RunStats run = finishedRun(c.counts, c.took);
        // The time passed in lies 100 hours after the start and must not matter, because a
        // finished run is measured up to `finished`.
        EXPECT_EQ(RunTexts::finishedText(run, start + hours{100}), c.expected);
        EXPECT_EQ(RunTexts::processed(run), c.counts.converted + c.counts.noSavings + c.counts.failed);
    }
}

TEST(RunTexts, RunningRunCountsUpToNowWithoutPauses) {
    RunStats run;
    run.started = start;
    run.total = 4;
    run.converted = 1;
    run.pausedTotal = 120;                   // an earlier pause of two minutes
    run.pauseStarted = start + seconds{540}; // and one under way for a minute
    // With `finished` unset the run is measured up to the given time: 600 s less 120 s and less
    // the 60 s of the open pause is 420 s, 7 minutes.
    EXPECT_EQ(RunTexts::finishedText(run, start + seconds{600}),
              "Fertig: 1 konvertiert \u00b7 3 abgebrochen \u2013 Dauer 7 min");
}

TEST(RunTexts, SoFarTextOnceAFileIsConverted) {
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    constexpr std::int64_t MiB = std::int64_t{1} << 20;
    struct Case {
        int converted;
        std::int64_t before, after;
        std::optional<std::string> expected;
    };
    // The converted count decides, not the bytes: the second row has sizes but no text. In the
    // third, 10 GB to 6 GB saves 4, and 4 / 10 is the 40 percent.
    for (const Case& c : {
             Case{0, 0, 0, std::nullopt},
             Case{0, 5 * GiB, 3 * GiB, std::nullopt},
             Case{3, 10 * GiB, 6 * GiB, "Bisher: 10,0 GB \u2192 6,0 GB, 4,0 GB gespart (\u221240 %)"},
             Case{1, 700 * MiB, 350 * MiB, "Bisher: 700 MB \u2192 350 MB, 350 MB gespart (\u221250 %)"},
             // A result larger than its original: nothing below zero bytes, the change rises.
             Case{1, 100 * MiB, 110 * MiB, "Bisher: 100 MB \u2192 110 MB, 0 KB gespart (+10 %)"},
         }) {
        RunStats run;
        run.converted = c.converted;
        run.bytesBefore = c.before;
        run.bytesAfter = c.after;
        // A row with nullopt demands that there is no text at all; an empty string would fail.
        EXPECT_EQ(RunTexts::soFarText(run), c.expected);
    }
}

} // namespace
