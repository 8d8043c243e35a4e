/*
 * Answers how much weighted work remains up to a file in a run, without summing the whole run each
 * time. A build copies the order and weights, indexes the ids in an open-addressing hash table and
 * reads each record's run fraction. A status change then refreshes one fraction and moves the
 * stale mark back, and the next query adds again from there. The build must come before positions
 * or sums are asked for.
 */
#include "model/RunOrderCache.h"

#include <algorithm>
#include <bit>

namespace {

double weightOf(const RunStats& run, const FileID& id) {
    auto weight = run.weights.find(id);
    return weight == run.weights.end() ? 0 : weight->second;
}

} // namespace

// The table size is a power of two and shift_ is 64 minus its bit count, so the result is always a
// valid index.
std::size_t RunOrderCache::slotOf(const FileID& id) const {
    // Fibonacci hashing spreads the path hash over the table's index bits.
    return static_cast<std::size_t>((id.hash() * 0x9E3779B97F4A7C15ull) >> shift_);
}

void RunOrderCache::prepare(const RunStats& run, const std::vector<FileItemPtr>& items) {
    if (built_) {
        return;
    }
    const std::size_t count = run.order.size();
    order_ = run.order;
    // At least twice as many slots as files keeps some free, which ends every probe. Ten files
    // give 32 slots and a shift of 59.
    const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
    shift_ = static_cast<std::uint32_t>(64 - std::countr_zero(slotCount));
    slots_.assign(slotCount, kFree);
    weights_.resize(count);
    records_.assign(count, nullptr);
    fractions_.assign(count, 1.0); // a file no longer among the records counts as done
    remainingThrough_.resize(count);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < count; ++i) {
        weights_[i] = weightOf(run, order_[i]);
        for (std::size_t slot = slotOf(order_[i]);; slot = (slot + 1) & mask) {
            if (slots_[slot] == kFree) {
                // Stored plus one, because 0 marks a free slot.
                slots_[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            if (order_[slots_[slot] - 1] == order_[i]) {
                break; // a repeated id keeps its first position
            }
        }
    }
    // Set before the records are matched, because position() finds nothing while this is false. A
    // repeated id's later positions get no record, keep fraction 1 and so add nothing.
    built_ = true;
    for (const auto& item : items) {
        if (auto at = position(item->id())) {
            records_[*at] = item.get();
            fractions_[*at] = item->runFraction();
        }
    }
    stale_ = 0;
}

std::optional<std::size_t> RunOrderCache::position(const FileID& id) const {
    if (!built_) {
        return std::nullopt;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = slotOf(id);; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == kFree) {
            return std::nullopt;
        }
        if (order_[entry - 1] == id) {
            return entry - 1;
        }
    }
}

// The position must lie below the run's file count. With weights 10, 20, 30 and nothing done the
// sums are 10, 30, 60; once the second file is half done, adding resumes at 10 and gives 20, 50.
double RunOrderCache::remainingThrough(std::size_t position) {
    double remaining = stale_ == 0 ? 0.0 : remainingThrough_[stale_ - 1];
    for (; stale_ <= position; ++stale_) {
        remaining += weights_[stale_] * (1 - fractions_[stale_]);
        remainingThrough_[stale_] = remaining;
    }
    return remainingThrough_[position];
}

void RunOrderCache::statusChanged(const FileID& id) {
    auto at = position(id);
    // Before a build there is nothing to update, as prepare() reads the fractions itself.
    if (!at || records_[*at] == nullptr) {
        return;
    }
    fractions_[*at] = records_[*at]->runFraction();
    // The minimum keeps an earlier stale position from being skipped.
    stale_ = std::min(stale_, *at);
}

bool RunOrderCache::sameWeights(const RunStats& run) const {
    for (std::size_t i = 0; i < order_.size(); ++i) {
        // Exact comparison works because the kept weights are unrounded copies from the same
        // lookup.
        if (weightOf(run, order_[i]) != weights_[i]) {
            return false;
        }
    }
    return true;
}

void RunOrderCache::runChanged(const RunStats& run) {
    // A finished file or a pause changes the run's counts, not its order or weights.
    if (built_ && (run.order != order_ || !sameWeights(run))) {
        built_ = false;
    }
}
