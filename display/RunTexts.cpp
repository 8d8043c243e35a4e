/*
 * Builds the German closing and interim lines of a run from its RunStats; processed() supplies the
 * count behind the cancelled files, and Fmt the sizes, change and duration.
 */
#include "display/RunTexts.h"

#include "display/Fmt.h"

#include <fmt/format.h>

namespace RunTexts {

int processed(const RunStats& run) {
    return run.converted + run.noSavings + run.failed;
}

std::string finishedText(const RunStats& run, platform::TimePoint now) {
    std::string text = fmt::format("Fertig: {} konvertiert", run.converted);
    if (run.noSavings >= 1) {
        text += fmt::format(" \u00b7 {} ohne Ersparnis übersprungen", run.noSavings);
    }
    if (run.failed >= 1) {
        text += fmt::format(" \u00b7 {} mit Fehler", run.failed);
    }
    const int done = processed(run);
    // Whatever the three outcomes don't cover counts as cancelled: with a total of 10, 6
    // converted, 1 without savings and 1 failed, 2 files read "abgebrochen". At 10 of 10 the part
    // is left out.
    if (done < run.total) {
        text += fmt::format(" \u00b7 {} abgebrochen", run.total - done);
    }
    return text + " \u2013 Dauer " + Fmt::duration(run.activeSeconds(now));
}

std::optional<std::string> soFarText(const RunStats& run) {
    if (run.converted < 1) {
        return std::nullopt;
    }
    // A result larger than its original leaves a negative difference: that reads "0 KB gespart"
    // beside a change with a plus sign.
    return "Bisher: " + Fmt::bytes(run.bytesBefore) + " \u2192 " + Fmt::bytes(run.bytesAfter) + ", " +
           Fmt::bytes(run.bytesBefore - run.bytesAfter) + " gespart (" +
           Fmt::change(static_cast<double>(run.bytesBefore), static_cast<double>(run.bytesAfter)) + ")";
}

} // namespace RunTexts
