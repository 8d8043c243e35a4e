// Values derived from the model's fields: totals, language counts, run progress, remaining and
// completion times.
#include "model/AppModel.h"
#include "model/ChangeLog.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Works out figures from the file items, the settings and the current run, and stores nothing but
// one cache. Totals and track counts walk the items anew on each call. The run times build on one
// another: runProgress() gives a weighted fraction, runWork() turns it into work done and in
// total, and runRemaining() and estimatedCompletion() relate that to the active seconds.
// estimatedCompletion() also takes its sums from runOrderCache(), which is rebuilt once the change
// log's version has moved.
double seconds(platform::TimePoint::duration d) {
    return std::chrono::duration<double>(d).count();
}

platform::TimePoint plusSeconds(platform::TimePoint start, double value) {
    // Must come before the clamp, which would pass NaN through. Infinity also becomes 0, not the
    // upper limit.
    if (!std::isfinite(value)) {
        value = 0;
    }
    // Far beyond any real run; keeps the conversion to clock ticks from overflowing.
    value = std::clamp(value, 0.0, 1e9);
    return start +
           std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::duration<double>(value));
}

// Both in run weights. runWork() hands one out only with done above zero, so callers may divide by
// it.
struct RunWork {
    double done;
    double total;
};

} // namespace

Totals AppModel::totals() const {
    if (totalsAt_ && totalsAt_->first == changes_->valueVersion()) {
        return totalsAt_->second;
    }
    Totals totals;
    for (const auto& item : items_) {
        if (item->probeError()) {
            ++totals.errors;
        }
        if (item->mayBeIncomplete()) {
            ++totals.incomplete;
        }
        if (!item->isCounted() || !item->estimate()) {
            continue;
        }
        const MediaInfo& info = *item->info();
        const SizeEstimate& estimate = *item->estimate();
        ++totals.files;
        totals.sourceBytes += static_cast<double>(info.fileSize);
        totals.duration += info.duration;
        const JobStatus& status = item->status();
        if (status.is(JobStatus::Kind::done)) {
            // A converted file counts with its sizes before and after, and needs no more work.
            totals.sourceBytes += static_cast<double>(status.oldBytes() - info.fileSize);
            totals.estimatedBytes += static_cast<double>(status.newBytes());
            continue;
        }
        totals.estimatedBytes += estimate.total();
        if (item->plan() && !item->plan()->isNoop) {
            ++totals.actionable;
            if (estimate.kind < totals.weakestKind) {
                totals.weakestKind = estimate.kind;
            }
            if (estimate.vmaf) {
                totals.vmafValues.push_back(*estimate.vmaf);
            }
            totals.encodeSeconds += estimate.encodeSeconds;
        }
    }
    totals.encodeSeconds /= parallelGain(settings_.codec, settings_.parallelJobs);
    totalsAt_ = std::pair(changes_->valueVersion(), totals);
    return totals;
}

std::vector<AppModel::LanguageCount> AppModel::languageCounts(bool subtitles) const {
    return trackCounts_.languages(subtitles);
}

int AppModel::unknownAudioFileCount() const {
    return trackCounts_.unknownAudioFiles(settings_.audioLanguages);
}

int AppModel::losslessTrackCount() const {
    return trackCounts_.losslessTracks();
}

double AppModel::runProgress() const {
    if (!run_) {
        return 0;
    }
    const double total = runTotalWeight_;
    // Written as a negation so that a NaN total ends here too.
    if (!(total > 0)) {
        return 0;
    }
    double done = run_->doneWeight;
    // Only running and uploading files add to the finished ones, in the order of the records.
    for (const auto& [position, item] : inWork_) {
        const JobStatus& status = item->status();
        const bool running = status.is(JobStatus::Kind::running);
        auto weight = run_->weights.find(item->id());
        // A file without a recorded weight adds nothing, rather than stopping the sum.
        const double w = weight == run_->weights.end() ? 0 : weight->second;
        // An uploading file stays just short of done. With total 100, 40 finished, a file of 20
        // half encoded and one of 10 uploading, done is 40 + 10 + 9.9, so progress is 0.599.
        done += w * (running ? status.fraction() : 0.99);
    }
    return std::fmin(done / total, 1.0);
}

namespace {

// The run's work done and in total, in weights, without the files found already converted; none
// while there is no active time yet or less than 1 % is done (no usable rate).
std::optional<RunWork> runWork(const RunStats& run, double progress, platform::TimePoint now, double totalWeight) {
    // A finished run is measured up to its own end, so its figures stop changing with the clock.
    const platform::TimePoint end = run.finished.value_or(now);
    const double currentPause = run.pauseStarted ? seconds(end - *run.pauseStarted) : 0;
    // A pause still open is not yet in pausedTotal and is taken off separately; what remains must
    // be above zero.
    if (!(seconds(end - run.started) - run.pausedTotal > currentPause)) {
        return std::nullopt;
    }
    // Resumed files took no encoding time and would inflate the rate, so they leave both sides.
    // Total 100, resumed 40 and progress 0.55 give 15 done of 60.
    const double total = totalWeight - run.resumedWeight;
    const double done = progress * totalWeight - run.resumedWeight;
    if (total > 0 && done > 0.01 * total) {
        return RunWork{done, total};
    }
    return std::nullopt;
}

} // namespace

std::optional<double> AppModel::runRemaining() const {
    if (!run_ || run_->finished) {
        return std::nullopt;
    }
    // One instant serves both the check in runWork() and the active seconds, so the two cannot
    // disagree.
    const platform::TimePoint time = now();
    const auto work = runWork(*run_, runProgress(), time, runTotalWeight_);
    if (!work) {
        return std::nullopt;
    }
    const double active = run_->activeSeconds(time);
    // Assumes the rate so far holds: 15 of 60 done in 300 active seconds leaves 45 * 300 / 15 =
    // 900 s.
    const double remaining = (work->total - work->done) * active / work->done;
    return std::isfinite(remaining) ? std::optional<double>(remaining) : std::nullopt;
}

std::optional<platform::TimePoint>
AppModel::estimatedCompletion(const std::vector<FileItemPtr>& files) const {
    if (!run_ || !activity_.is(Activity::Kind::converting)) {
        return std::nullopt;
    }
    RunOrderCache& cache = runOrderCache_;
    cache.prepare(*run_, items_);
    // Runs start their files in run order: the given files are through once the last queued one is.
    std::optional<std::size_t> last;
    for (const auto& file : files) {
        if (!file->status().is(JobStatus::Kind::queued)) {
            continue;
        }
        auto position = cache.position(file->id());
        if (position && (!last || *position > *last)) {
            last = position;
        }
    }
    if (!last) {
        return std::nullopt;
    }
    const double remaining = cache.remainingThrough(*last);
    const platform::TimePoint time = now();
    double rate = 0;
    if (auto work = runWork(*run_, runProgress(), time, runTotalWeight_)) {
        rate = work->done / run_->activeSeconds(time);
    } else {
        rate = parallelGain(settings_.codec, settings_.parallelJobs);
    }
    if (!std::isfinite(rate)) {
        rate = 0.001;
    }
    return plusSeconds(time, remaining / std::fmax(rate, 0.001));
}
