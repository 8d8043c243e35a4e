#pragma once

#include "model/FileItem.h"
#include "model/RowID.h"
#include "model/RunStats.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What the completion times of a conversion run need of the whole run: each run file's position in
// run order, and the weight still to do of the files up to each position. Built when first asked
// after the run or the records were replaced. Progress reports only move one file's term: the sums
// from that file on are brought up to date when next asked, adding in run order as a fresh build
// would, so the values stay exactly those of a build. Main thread only.
class RunOrderCache {
public:
    // The run or the records were replaced: built anew when next asked.
    void invalidate() { built_ = false; }
    // The run changed in place: kept while its order and weights are those it was built from.
    void runChanged(const RunStats& run);
    // The status of the record of this id changed.
    void statusChanged(const FileID& id);

    // Built from the run and the records unless it is current. The records stay alive while it is.
    void prepare(const RunStats& run, const std::vector<FileItemPtr>& items);
    // The first position of the id in run order; none when the run does not have it.
    std::optional<std::size_t> position(const FileID& id) const;
    // The weight still to do of the files at positions 0 to `position`: w × (1 − f) of each, with
    // f its record's run fraction, 1 when no record has its id.
    double remainingThrough(std::size_t position);

    bool isBuilt() const { return built_; }

private:
    static constexpr std::uint32_t kFree = 0;

    std::size_t slotOf(const FileID& id) const;
    // The weight of each position as the run states it now; false when one differs from the kept one.
    bool sameWeights(const RunStats& run) const;

    bool built_ = false;
    std::vector<FileID> order_;                 // the run order it was built from
    std::vector<std::uint32_t> slots_;          // by id hash: first position + 1, or kFree
    std::uint32_t shift_ = 64;                  // of the hash, leaving the bits of a slot index
    std::vector<double> weights_;               // per position, 0 without a weight
    std::vector<const FileItem*> records_;      // per position, null without a record
    std::vector<double> fractions_;             // per position, 1 without a record
    std::vector<double> remainingThrough_;      // valid below stale_
    std::size_t stale_ = 0;                     // the first position whose sum needs adding again
};
