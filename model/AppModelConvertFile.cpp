// The conversion of one file of a run: still there and unchanged, skipped when its output exists,
// planned, its quality value searched or reused, the pause wait, the conversion job with live status,
// and the booking of its end.
#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/sample/SamplerSearch.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "platform/FileOps.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "model/WritableRecord.h"
#include "model/ConversionRun.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;


// One file's turn, carried from step to step on the main thread.
struct Turn {
    std::weak_ptr<ConversionRun> runRef; // the run owns its turns
    MutableFileItemPtr item;
    // The turn's own copy of the probe result; checked() replaces it when the file was probed
    // again, before anything is planned from it.
    MediaInfo info;
    // Empty until planned() fills it.
    Plan plan;
};
using TurnPtr = std::shared_ptr<Turn>;

// The turn's run; it exists while the run's steps run (the model holds it until the next operation).
ConversionRun& runOf(const TurnPtr& turn) {
    return *turn->runRef.lock();
}

// The file's target as the run decided it at its start.
fs::path targetOf(const ConversionRun& run, const FileItem& item) {
    auto it = run.targets.find(item.id());
    // The fallback works out the target from this file alone, without regard to the other files of
    // the run.
    return it != run.targets.end() ? it->second : ConversionJob::targetURL(item.url(), run.settings, run.root);
}

// What the checks before the conversion found out, off the main thread.
struct Checked {
    // At most one of `gone` and `reprobeError` is set, and either one ends the turn as failed.
    bool gone = false;
    std::optional<std::string> reprobeError;
    std::optional<MediaInfo> fresh;  // the file changed since the scan: its new probe result
    fs::path target;                 // separate-folder mode: where the output would be
    std::optional<MediaInfo> output; // the existing output there, when it could be probed
};

// The answer of the quality search: either a result, or an error text with the flag that tells a
// cancellation from a real failure.
struct Searched {
    std::optional<SampleResult> result;
    std::string error;
    bool cancelled = false;
};

// The answer of the conversion job. `outcome` is empty exactly when the job threw; `error` and
// `cancelled` then say why.
struct Converted {
    std::optional<ConversionOutcome> outcome;
    std::optional<MediaInfo> fresh; // the replaced file probed at its final place
    std::string error;
    bool cancelled = false;
};

bool stopped(AppModel& model) {
    return ModelAccess::operation(model)->stopRequested();
}

// Ends a turn and frees its slot in the run. Erasing the turn drops the reference that owns it, so
// an answer posted for it later finds nothing and does nothing. Every path of a turn must come
// here once, because fileEnded() lowers the count of files in work.
void end(AppModel& model, const TurnPtr& turn) {
    if (auto run = turn->runRef.lock()) {
        run->turns.erase(turn);
        ConversionSteps::fileEnded(model, run);
    }
}

// The status is set before the booking, because finish() refreshes the badge from the run's
// progress, and a file still shown as running would be counted there beside its finished weight.
void fail(AppModel& model, const TurnPtr& turn, const std::string& text) {
    turn->item->setStatus(JobStatus::failed(text));
    ConversionSteps::finish(model, *turn->item, std::nullopt);
    end(model, turn);
}

// Posts `step` for the turn's file from a worker; the step runs only while the run and the file exist.
template <typename Answer>
void postBack(const Operation::Poster& post, const std::weak_ptr<Turn>& weakTurn, Answer answer,
              void (*step)(AppModel&, const TurnPtr&, Answer)) {
    // The lambda is mutable so that the answer can be moved out of it. The locked pointer keeps
    // the turn valid for the whole step, even after end() has erased it from the run.
    post([weakTurn, answer = std::move(answer), step](AppModel& model) mutable {
        if (auto turn = weakTurn.lock()) {
            step(model, turn, std::move(answer));
        }
    });
}

void startJob(AppModel& model, const TurnPtr& turn);

// The gate between planning and encoding. A pause suspends only jobs that are already in the
// model's job map, so a file that has none yet looks again at intervals until the pause is over or
// a stop is requested.
void afterPause(AppModel& model, const TurnPtr& turn) {
    if (model.isPaused() && !stopped(model)) {
        OperationSteps::after(model, OperationSteps::kPauseLook, [turn](AppModel& again) { afterPause(again, turn); });
        return;
    }
    // A stopped file returns to idle without finish(), so it counts neither as failed nor as
    // converted.
    if (stopped(model)) {
        turn->item->setStatus(JobStatus::idle());
        end(model, turn);
        return;
    }
    // Nothing would change in this file, so no job starts. It is booked as without savings, with
    // the same size before and after.
    if (turn->plan.isNoop) {
        const std::int64_t size = turn->info.fileSize;
        turn->item->setStatus(JobStatus::noSavings(size));
        ConversionSteps::finish(model, *turn->item,
                                ConversionOutcome{ConversionOutcome::Kind::noSavings, size, size, {}});
        end(model, turn);
        return;
    }
    startJob(model, turn);
}

// Used for a fresh search result and for a stored sample alike, so both lead to the plan in the
// same way. It needs a living run, whose settings it reads.
void applyMeasurement(Turn& turn, const SampleResult& measured) {
    OperationSteps::applyMeasurement(turn.plan, turn.info, turn.runRef.lock()->settings, measured);
}

// Joins the tried values with their scores: steps 24 with 96.1 and 28 without a score give
// "24→96.10, 28→0.00", followed by the chosen value.
std::string searchLogLine(const MediaInfo& info, const SampleResult& result) {
    std::string steps;
    for (const auto& step : result.steps) {
        if (!steps.empty()) {
            steps += ", ";
        }
        steps += fmt::format("{}\u2192{:.2f}", step.value, step.vmaf.value_or(0.0));
    }
    return fmt::format("Qualitätssuche {}: {} \u2192 {}", info.url.filename().string(), steps,
                       result.qualityValue);
}

void searched(AppModel& model, const TurnPtr& turn, Searched answer) {
    if (!answer.result) {
        // Once a stop is requested, any error counts as part of the stop: the file goes back to
        // idle instead of failed.
        if (answer.cancelled || stopped(model)) {
            turn->item->setStatus(JobStatus::idle());
            end(model, turn);
        } else {
            fail(model, turn, "Qualitätssuche fehlgeschlagen: " + answer.error);
        }
        return;
    }
    // Stored under the key taken at the start of the run, so the sample stays tied to the settings
    // it was measured with even if the user has changed them since.
    turn->item->setSample(runOf(turn).videoKey, *answer.result);
    applyMeasurement(*turn, *answer.result);
    Log::write(searchLogLine(turn->info, *answer.result));
    afterPause(model, turn);
}

// Runs the quality search on a pool worker. The worker gets copies of the info, plan, settings and
// tools and only weak references to the turn and the record, so it neither touches main-thread
// data nor keeps the turn alive.
void search(AppModel& model, const TurnPtr& turn) {
    turn->item->setStatus(JobStatus::analyzing(0));
    const Operation::Poster post = ModelAccess::operation(model)->poster();
    runOf(turn).pool->submit([post, weakTurn = std::weak_ptr(turn), weakItem = std::weak_ptr(turn->item),
                              info = turn->info, plan = turn->plan, settings = runOf(turn).settings,
                              tools = runOf(turn).tools](std::stop_token stop) {
        const fs::path folder = OperationSteps::newSampleFolder();
        Searched answer;
        try {
            answer.result = Sampler::search(
                info, plan, settings, tools, folder,
                [post, weakItem](double fraction) {
                    post([weakItem, fraction](AppModel&) {
                        auto item = weakItem.lock();
                        // Progress arrives through the queue and may come late; the check keeps it
                        // from overwriting a status the file has reached since.
                        if (item && item->status().is(JobStatus::Kind::analyzing)) {
                            item->setStatus(JobStatus::analyzing(fraction));
                        }
                    });
                },
                stop);
        } catch (const std::exception& error) {
            answer.error = OperationSteps::describe(error);
            answer.cancelled = OperationSteps::isCancellation(error);
        }
        // Placed after the catch block, so the sample folder goes away after a failed or cancelled
        // search too.
        platform::fileops::removeQuietly(folder);
        postBack(post, weakTurn, std::move(answer), &searched);
    });
}

// Settles how the video is encoded. A quality search is made only when the tools have VMAF and the
// plan encodes the video; otherwise the plan stands as it is and the file goes straight to the
// pause gate.
void planned(AppModel& model, const TurnPtr& turn) {
    turn->plan = Planner::plan(turn->info, runOf(turn).settings);
    if (!runOf(turn).tools.hasVMAF || !turn->plan.video.isEncode()) {
        afterPause(model, turn);
        return;
    }
    const SampleResult* stored = turn->item->sample(runOf(turn).videoKey);
    // A stored sample is reused only when it carries a VMAF target; one without it leads to a new
    // search.
    if (stored != nullptr && stored->vmafTarget) {
        applyMeasurement(*turn, *stored);
        afterPause(model, turn);
        return;
    }
    search(model, turn);
}

// Evaluates the checks on the main thread, the ones that end the turn first. The fresh probe
// result has to be taken over before the output is compared, since the comparison uses the
// duration in turn->info.
void checked(AppModel& model, const TurnPtr& turn, Checked answer) {
    if (answer.gone) {
        fail(model, turn, "Datei ist nicht mehr vorhanden.");
        return;
    }
    if (answer.reprobeError) {
        fail(model, turn, *answer.reprobeError);
        return;
    }
    if (answer.fresh) {
        // Copied before the next line moves the result into the record.
        turn->info = *answer.fresh;
        turn->item->setInfo(std::move(answer.fresh));
    }
    // An output that this run itself has placed does not count as an earlier conversion of this
    // file, so `placed` rules it out.
    if (answer.output && answer.output->video && !runOf(turn).placed.contains(answer.target)) {
        // The durations may differ by 1.5 %, but by at least 3 s: 100 s allows 3 s, 3600 s allows
        // 54 s. An output further off, such as one cut short, does not count and the file is
        // converted.
        const double tolerance = std::fmax(3.0, 0.015 * turn->info.duration);
        if (std::fabs(answer.output->duration - turn->info.duration) <= tolerance) {
            Log::write("Bereits konvertiert, übersprungen: " + answer.target.string());
            const fs::path id = turn->item->id();
            model.updateRun([&id](RunStats& stats) {
                auto weight = stats.weights.find(id);
                // finish() adds the same weight to doneWeight; this second sum records how much of
                // it was done without any encoding in this run.
                stats.resumedWeight += weight == stats.weights.end() ? 0.0 : weight->second;
            });
            turn->item->setStatus(JobStatus::done(turn->info.fileSize, answer.output->fileSize));
            // Booked as written, so the skipped file adds to the converted count and to the byte
            // totals.
            ConversionSteps::finish(model, *turn->item,
                                    ConversionOutcome{ConversionOutcome::Kind::written, turn->info.fileSize,
                                                      answer.output->fileSize, answer.target});
            end(model, turn);
            return;
        }
    }
    planned(model, turn);
}

// Books the end of a job. An outcome is honoured even if a stop was requested meanwhile, because
// the file has been dealt with by then; without one, a cancellation or stop leads to idle and
// anything else to failed.
void converted(AppModel& model, const TurnPtr& turn, Converted answer) {
    FileItem& item = *turn->item;
    if (answer.outcome) {
        const ConversionOutcome& outcome = *answer.outcome;
        if (outcome.kind == ConversionOutcome::Kind::noSavings) {
            item.setStatus(JobStatus::noSavings(outcome.newSize));
        } else {
            item.setStatus(JobStatus::done(outcome.originalSize, outcome.newSize));
            if (outcome.finalURL) {
                // Remembered for checked(), so that a later file of the run does not take this
                // output for its own earlier result.
                runOf(turn).placed.insert(*outcome.finalURL);
            }
            // The source has been replaced, so the record follows it to its final place. Without a
            // fresh probe result it keeps the earlier one.
            if (outcome.kind == ConversionOutcome::Kind::replaced && outcome.finalURL) {
                item.setUrl(*outcome.finalURL);
                if (answer.fresh) {
                    item.setInfo(std::move(answer.fresh));
                }
            }
        }
        ConversionSteps::finish(model, item, outcome);
    } else if (answer.cancelled || stopped(model)) {
        item.setStatus(JobStatus::idle());
    } else {
        item.setStatus(JobStatus::failed(answer.error));
        ConversionSteps::finish(model, item, std::nullopt);
    }
    ModelAccess::jobs(model).erase(item.id());
    end(model, turn);
}

void startJob(AppModel& model, const TurnPtr& turn) {
    FileItem& item = *turn->item;
    // Without an estimate the size of the source serves as the expected output size.
    const double expected =
        item.estimate() ? item.estimate()->total() : static_cast<double>(turn->info.fileSize);
    auto job = std::make_shared<ConversionJob>(turn->info, turn->plan, runOf(turn).settings, runOf(turn).tools,
                                               runOf(turn).root, expected, targetOf(runOf(turn), item));
    // Entered before the worker gets the job, so togglePause() can reach it from now on.
    ModelAccess::jobs(model)[item.id()] = job;
    item.setStatus(JobStatus::running(0));
    const Operation::Poster post = ModelAccess::operation(model)->poster();
    // At least 1, so the division below cannot be by zero. For a 90 s file, 45 s of progress give
    // 0.5; values past the end are capped at 1.
    const double base = std::fmax(turn->info.duration, 1.0);
    runOf(turn).pool->submit([post, job, weakTurn = std::weak_ptr(turn), weakItem = std::weak_ptr(turn->item),
                              base, ffprobe = runOf(turn).tools.ffprobe](std::stop_token stop) {
        Converted answer;
        try {
            answer.outcome = job->run(
                [post, weakItem, base](const FFmpegRunner::Progress& progress) {
                    post([weakItem, base, progress](AppModel& again) {
                        auto file = weakItem.lock();
                        // Late progress must not turn a file that is already uploading or finished
                        // back into a running one.
                        if (!file || !file->status().is(JobStatus::Kind::running)) {
                            return;
                        }
                        file->setStatus(JobStatus::running(std::fmin(progress.seconds / base, 1.0)));
                        file->setFps(progress.fps);
                        ConversionSteps::updateBadge(again);
                    });
                },
                [post, weakItem] {
                    post([weakItem](AppModel&) {
                        if (auto file = weakItem.lock()) {
                            file->setStatus(JobStatus::uploading());
                        }
                    });
                },
                stop);
            // Only a replaced source needs a new probe, as its record will describe the new file.
            // The inner try keeps a failed probe from turning a finished conversion into an error.
            if (answer.outcome->kind == ConversionOutcome::Kind::replaced && answer.outcome->finalURL) {
                try {
                    answer.fresh = Prober::probe(*answer.outcome->finalURL, ffprobe, stop);
                } catch (const std::exception&) {
                    // The record keeps its earlier probe result.
                }
            }
        } catch (const std::exception& error) {
            answer.error = OperationSteps::describe(error);
            answer.cancelled = OperationSteps::isCancellation(error);
        }
        postBack(post, weakTurn, std::move(answer), &converted);
    });
}

// Runs on a worker and touches no model data: it works on the values passed in and reports through
// its return value.
Checked check(const MediaInfo& info, const ConversionSettings& settings, const fs::path& target,
              const fs::path& ffprobe, std::stop_token stop) {
    Checked answer;
    std::error_code ec;
    const bool exists = fs::exists(info.url, ec);
    // Only a clear "not found" counts as gone. Any other error, such as a denied access, goes on
    // to the size query and the probe, whose error text then tells the user more.
    if (!exists && (!ec || ec == std::errc::no_such_file_or_directory)) {
        answer.gone = true;
        return answer;
    }
    const auto size = fs::file_size(info.url, ec);
    MediaInfo current = info;
    // The size alone decides whether the file has changed. A size that cannot be read also leads
    // to a new probe.
    if (ec || static_cast<std::int64_t>(size) != info.fileSize) {
        try {
            current = Prober::probe(info.url, ffprobe, stop);
            answer.fresh = current;
        } catch (const std::exception& error) {
            answer.reprobeError = OperationSteps::describe(error);
            return answer;
        }
    }
    // Only this mode looks for an existing output; in the others `target` and `output` stay empty
    // and checked() goes on to planning.
    if (settings.outputMode == OutputMode::separateFolder) {
        answer.target = target; // this file's own output, not that of another file of the same name
        if (fs::exists(answer.target, ec)) {
            try {
                answer.output = Prober::probe(answer.target, ffprobe, stop);
            } catch (const std::exception&) {
                // Not a usable output: the file is converted again.
            }
        }
    }
    return answer;
}

} // namespace

void ConversionSteps::convert(AppModel& model, const std::shared_ptr<ConversionRun>& run,
                              const MutableFileItemPtr& item) {
    // No turn exists yet, so the slot is given back directly. The file is still queued, and
    // endRun() sets it to idle.
    if (stopped(model) || !item->info()) {
        fileEnded(model, run);
        return;
    }
    auto turn = std::make_shared<Turn>(Turn{run, item, *item->info(), Plan{}});
    // The worker holds the turn weakly, so without this entry it would be gone when the function
    // returns and the answer of the checks would be dropped.
    run->turns.insert(turn);
    run->pool->submit([post = ModelAccess::operation(model)->poster(), weakTurn = std::weak_ptr(turn), info = turn->info,
                       settings = run->settings, target = targetOf(*run, *item),
                       ffprobe = run->tools.ffprobe](std::stop_token stop) {
        postBack(post, weakTurn, check(info, settings, target, ffprobe, stop), &checked);
    });
}

// Books one ended file in the run's statistics; no outcome means failed. Stopped files are not
// passed here. It must be called once per file, since each call adds the file's whole weight to
// doneWeight.
void ConversionSteps::finish(AppModel& model, const FileItem& item,
                             const std::optional<ConversionOutcome>& outcome) {
    if (!model.run()) {
        return;
    }
    model.updateRun([&](RunStats& stats) {
        auto weight = stats.weights.find(item.id());
        stats.doneWeight += weight == stats.weights.end() ? 0.0 : weight->second;
        stats.finishedOrder.push_back(item.id());
        if (!outcome) {
            ++stats.failed;
        } else if (outcome->kind == ConversionOutcome::Kind::noSavings) {
            // Adds no bytes, so the totals before and after cover converted files only.
            ++stats.noSavings;
        } else {
            ++stats.converted;
            stats.bytesBefore += outcome->originalSize;
            stats.bytesAfter += outcome->newSize;
        }
    });
    updateBadge(model);
    model.recompute();
}

void ConversionSteps::updateBadge(AppModel& model) {
    if (!model.activity().is(AppModel::Activity::Kind::converting)) {
        ModelAccess::services(model).desktop->setBadge(std::nullopt);
        return;
    }
    // Truncated, not rounded: a progress of 0.996 shows 99 %, and 100 % appears only once the
    // progress reaches 1.
    const double percent = std::trunc(model.runProgress() * 100.0);
    ModelAccess::services(model).desktop->setBadge(fmt::format("{} %", static_cast<long long>(percent)));
}
