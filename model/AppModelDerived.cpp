// Values derived from the model's fields on every read: totals, language counts, run progress,
// remaining and completion times.
#include "model/AppModel.h"
#include "model/ChangeLog.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

double seconds(platform::TimePoint::duration d) {
    return std::chrono::duration<double>(d).count();
}

platform::TimePoint plusSeconds(platform::TimePoint start, double value) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    // Far beyond any real run; keeps the conversion to clock ticks from overflowing.
    value = std::clamp(value, 0.0, 1e9);
    return start +
           std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::duration<double>(value));
}

int languagePriority(const std::string& code) {
    if (code == "deu") {
        return 0;
    }
    if (code == "eng") {
        return 1;
    }
    return 9;
}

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
    std::map<std::string, int, std::less<>> counts;
    std::vector<std::string_view> languages; // of one file, reused: the pass allocates per language only
    auto collect = [&languages](const auto& tracks) {
        languages.clear();
        for (const auto& track : tracks) {
            languages.push_back(track.language);
        }
    };
    for (const auto& item : items_) {
        if (!item->info()) {
            continue;
        }
        if (subtitles) {
            collect(item->info()->subtitles);
        } else {
            collect(item->info()->audio);
        }
        // Once per file and language, however many tracks it has in it.
        std::sort(languages.begin(), languages.end());
        languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
        for (std::string_view code : languages) {
            auto it = counts.find(code);
            if (it == counts.end()) {
                it = counts.emplace(std::string(code), 0).first;
            }
            ++it->second;
        }
    }
    std::vector<LanguageCount> result;
    result.reserve(counts.size());
    for (const auto& [code, files] : counts) {
        result.push_back({code, files});
    }
    // Equal priority and count: by code, from the map's order.
    std::stable_sort(result.begin(), result.end(), [](const LanguageCount& a, const LanguageCount& b) {
        const bool aUnknown = a.code == "und";
        const bool bUnknown = b.code == "und";
        if (aUnknown != bUnknown) {
            return bUnknown;
        }
        const int pa = languagePriority(a.code);
        const int pb = languagePriority(b.code);
        if (pa != pb) {
            return pa < pb;
        }
        return a.files > b.files;
    });
    return result;
}

int AppModel::unknownAudioFileCount() const {
    int count = 0;
    for (const auto& item : items_) {
        if (!item->info()) {
            continue;
        }
        const auto& audio = item->info()->audio;
        if (audio.size() < 2) {
            continue;
        }
        bool kept = false;
        bool undetermined = false;
        for (const auto& track : audio) {
            kept = kept || settings_.audioLanguages.count(track.language) > 0;
            undetermined = undetermined || track.language == "und";
        }
        if (!kept && undetermined) {
            ++count;
        }
    }
    return count;
}

int AppModel::losslessTrackCount() const {
    int count = 0;
    for (const auto& item : items_) {
        if (!item->info()) {
            continue;
        }
        for (const auto& track : item->info()->audio) {
            if (track.isLossless()) {
                ++count;
            }
        }
    }
    return count;
}

double AppModel::runProgress() const {
    if (!run_) {
        return 0;
    }
    const double total = runTotalWeight_;
    if (!(total > 0)) {
        return 0;
    }
    double done = run_->doneWeight;
    // Only running and uploading files add to the finished ones, in the order of the records.
    for (const auto& [position, item] : inWork_) {
        const JobStatus& status = item->status();
        const bool running = status.is(JobStatus::Kind::running);
        auto weight = run_->weights.find(item->id());
        const double w = weight == run_->weights.end() ? 0 : weight->second;
        done += w * (running ? status.fraction() : 0.99);
    }
    return std::fmin(done / total, 1.0);
}

namespace {

// The run's work done and in total, in weights, without the files found already converted; none
// while there is no active time yet or less than 1 % is done (no usable rate).
std::optional<RunWork> runWork(const RunStats& run, double progress, platform::TimePoint now, double totalWeight) {
    const platform::TimePoint end = run.finished.value_or(now);
    const double currentPause = run.pauseStarted ? seconds(end - *run.pauseStarted) : 0;
    if (!(seconds(end - run.started) - run.pausedTotal > currentPause)) {
        return std::nullopt;
    }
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
    const platform::TimePoint time = now();
    const auto work = runWork(*run_, runProgress(), time, runTotalWeight_);
    if (!work) {
        return std::nullopt;
    }
    const double active = run_->activeSeconds(time);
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
