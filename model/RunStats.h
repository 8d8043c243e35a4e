#pragma once

#include "model/RowID.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The statistics of the current or last conversion run. A plain value; the run fills it.
struct RunStats {
    platform::TimePoint started = std::chrono::system_clock::now();
    std::optional<platform::TimePoint> finished;      // set when the run ends, also after a stop
    int total = 0;                                    // files taken into the run
    // Ids share their record's path and hash: a run of a hundred thousand files holds each id
    // several times.
    std::vector<FileID> order;         // the files' ids in run order
    std::vector<FileID> finishedOrder; // in the order their files finished
    // Each run file's weight: its estimated encode seconds, at least 1.
    std::unordered_map<FileID, double> weights;
    double doneWeight = 0;        // weights of the finished files
    std::int64_t bytesBefore = 0; // of the converted files
    std::int64_t bytesAfter = 0;
    int converted = 0; // replaced or written, also the ones found already converted
    int noSavings = 0;
    int failed = 0;
    double resumedWeight = 0; // the part of doneWeight of files found already converted and skipped
    double pausedTotal = 0;   // seconds in pauses that have ended
    std::optional<platform::TimePoint> pauseStarted; // the pause in progress

    double totalWeight() const;
    // Seconds the run has worked so far (up to `now` while it runs), pauses taken out; never negative.
    double activeSeconds(platform::TimePoint now) const;
};
