#pragma once

#include "engine/plan/SizeEstimate.h"

#include <vector>

// The summary of the opened folder's files (how each value is summed: AppModel::totals()).
struct Totals {
    int files = 0;             // included, complete, analysed files with an estimate
    int actionable = 0;        // of those, the ones not yet done whose plan does something
    double sourceBytes = 0;    // their sizes before conversion
    double estimatedBytes = 0; // their expected sizes after (the actual size for done files)
    double encodeSeconds = 0;  // expected wall-clock encode time of the actionable files
    double duration = 0;       // their total playing time
    SizeEstimate::Kind weakestKind = SizeEstimate::Kind::exact; // least trusted kind among the actionable
    std::vector<double> vmafValues; // expected VMAF of the actionable files that have one
    int incomplete = 0;             // files that may still be being copied
    int errors = 0;                 // files whose probe failed
};
