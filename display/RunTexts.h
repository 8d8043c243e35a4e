#pragma once

#include "model/RunStats.h"
#include "platform/Clock.h"

#include <optional>
#include <string>

// The display texts of a conversion run, shared by the window's run box and the status document
// so that a run reads the same on the screen and on the phone.
namespace RunTexts {

// Files of the run that have finished in any way.
int processed(const RunStats& run);

// "Fertig: 12 konvertiert · 1 ohne Ersparnis übersprungen · 2 mit Fehler · 3 abgebrochen – Dauer 1 h 5 min";
// while the run has not finished, its duration is counted up to `now`.
std::string finishedText(const RunStats& run, platform::TimePoint now);

// "Bisher: 10,0 GB → 6,0 GB, 4,0 GB gespart (−40 %)"; none until a file has been converted.
std::optional<std::string> soFarText(const RunStats& run);

} // namespace RunTexts
