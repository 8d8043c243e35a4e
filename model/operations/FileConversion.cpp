/*
 * Carries one file from its last checks to its end in the run, alternating between blocking work
 * on the pool and short steps on the main thread. Checks, quality search and conversion run on a
 * worker with copies of what they need and send an answer struct back through postBack(), which
 * calls the step that follows. info_ and plan_ pass from step to step: checked() settles them, a
 * measurement is applied to the plan, and startJob() hands both to the job. Success, failure and
 * stop all leave through end(), so that the run can refill the slot.
 */
#include "model/operations/FileConversion.h"

#include "engine/convert/ConversionJob.h"
#include "engine/convert/LengthCheck.h"
#include "engine/media/Log.h"
#include "engine/plan/Planner.h"
#include "engine/publish/ErrorText.h"
#include "engine/sample/SamplerSearch.h"
#include "engine/tools/Prober.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"
#include "model/operations/ConversionRunOperation.h"
#include "platform/FileOps.h"
#include "platform/NameCase.h"

#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace fs = std::filesystem;

// What the checks before the conversion found out, off the main thread.
struct FileConversion::Checked {
    bool gone = false;
    std::optional<std::string> reprobeError;
    std::optional<MediaInfo> fresh;  // the file changed since the scan: its new probe result
    fs::path target;                 // where the result goes
    std::optional<MediaInfo> output; // the existing output there, when it could be probed
};

// What the quality search brought back. Without a result, cancelled tells a stop from a real
// failure, which error describes.
struct FileConversion::Searched {
    std::optional<SampleResult> result;
    std::string error;
    bool cancelled = false;
};

// What the conversion job brought back. An outcome takes precedence over the other fields; without
// one, cancelled and error are read as for the search.
struct FileConversion::Converted {
    std::optional<ConversionOutcome> outcome;
    std::optional<MediaInfo> fresh; // the replaced file probed at its final place
    std::string error;
    bool cancelled = false;
};

namespace {

// Posts `step` of the turn from a worker; the step runs only while the operation and the turn exist.
template <typename Turn, typename Answer>
void postBack(const Operation::Poster& post, const std::weak_ptr<Turn>& weakTurn, Answer answer,
              void (Turn::*step)(Answer)) {
    // The lambda is mutable so that the answer can be moved on into the step; it is therefore good
    // for one call.
    post([weakTurn, answer = std::move(answer), step](AppModel&) mutable {
        if (auto turn = weakTurn.lock()) {
            ((*turn).*step)(std::move(answer));
        }
    });
}

std::string searchLogLine(const MediaInfo& info, const SampleResult& result) {
    std::string steps;
    for (const auto& step : result.steps) {
        if (!steps.empty()) {
            steps += ", ";
        }
        // A step without a score is logged as 0.00. Two steps read like 24→95.31, 26→93.80.
        steps += fmt::format("{}\u2192{:.2f}", step.value, step.vmaf.value_or(0.0));
    }
    return fmt::format("Qualitätssuche {}: {} \u2192 {}", info.url.filename().string(), steps,
                       result.qualityValue);
}

} // namespace

// info_ is read through item_, because the parameter has been moved from by then; this relies on
// item_ being declared before info_. The record must have a probe result, which
// ConversionRunOperation::convert() checks.
FileConversion::FileConversion(AppModel& model, std::weak_ptr<ConversionRunOperation> run, MutableFileItemPtr item)
    : model_(model), run_(std::move(run)), item_(std::move(item)), info_(*item_->info()) {}

bool FileConversion::stopped() const {
    return ModelAccess::operation(model_)->stopRequested();
}

void FileConversion::begin() {
    // Everything the worker needs is copied here on the main thread; the worker itself never calls
    // run() or reads a member.
    run().pool().submit([post = ModelAccess::operation(model_)->poster(), weakTurn = weak_from_this(),
                         info = info_, settings = run().settings(), moved = run().movedTargetOf(*item_),
                         url = item_->url(), root = run().root(),
                         ffprobe = run().tools().ffprobe](std::stop_token stop) {
        Checked answer;
        // A name the run moved aside wins over the file's own target. It is worked out here
        // because this can touch the file system.
        answer.target = moved ? *moved : ConversionJob::targetURL(url, settings, root);
        std::error_code ec;
        const bool exists = fs::exists(info.url, ec);
        // Only a plain "not there" counts as gone. Any other error, such as a failing drive, goes
        // on to the size query and is reported from there with its own text.
        if (!exists && (!ec || ec == std::errc::no_such_file_or_directory)) {
            answer.gone = true;
        } else {
            const auto size = fs::file_size(info.url, ec);
            // The size is the test for a changed file: the same number of bytes keeps the earlier
            // probe result, a different one or a failed query leads to a new probe.
            if (ec || static_cast<std::int64_t>(size) != info.fileSize) {
                try {
                    answer.fresh = Prober::probe(info.url, ffprobe, stop);
                } catch (const std::exception& error) {
                    // A drive that fails or has gone says so in German; ffprobe would say it in English.
                    answer.reprobeError =
                        ec ? ErrorText::errorDescription(ec, info.url) : OperationSteps::describe(error);
                }
            }
            // In the other output modes no earlier output is looked for, so answer.output stays
            // empty.
            if (!answer.reprobeError && settings.outputMode == OutputMode::separateFolder) {
                // This file's own output, not that of another file of the same name, nor one listed
                // under another case of it that a volume where case does not count finds as well.
                if (fs::exists(answer.target, ec) && platform::listedAsNamed(answer.target)) {
                    try {
                        answer.output = Prober::probe(answer.target, ffprobe, stop);
                    } catch (const std::exception&) {
                        // Not a usable output: the file is converted again.
                    }
                }
            }
        }
        postBack(post, weakTurn, std::move(answer), &FileConversion::checked);
    });
}

void FileConversion::checked(Checked answer) {
    if (answer.gone) {
        fail("Vorbereitung", "Datei ist nicht mehr vorhanden.");
        return;
    }
    if (answer.reprobeError) {
        fail("Vorbereitung", *answer.reprobeError);
        return;
    }
    target_ = answer.target;
    if (answer.fresh) {
        // Copied before the next line moves the value into the record. Both must come before the
        // planning, which reads info_.
        info_ = *answer.fresh;
        item_->setInfo(std::move(answer.fresh));
    }
    plan_ = Planner::plan(info_, run().settings());
    // An output counts as finished as the verification of a new result would count it: as long as
    // what the plan keeps, track by track. Against a source of unknown length nothing can be shown.
    if (answer.output && answer.output->video && !run().hasPlaced(answer.target) && info_.duration > 0) {
        if (!LengthCheck::mismatch(info_, plan_, *answer.output)) {
            Log::write("Bereits konvertiert, übersprungen: " + answer.target.string());
            const FileID id = item_->id();
            // book() adds the same weight to doneWeight, so a skipped file of weight 40 raises
            // both sums by 40. resumedWeight thus tells how much of the finished share took no
            // encoding in this run.
            model_.updateRun([&id](RunStats& stats) {
                auto weight = stats.weights.find(id);
                stats.resumedWeight += weight == stats.weights.end() ? 0.0 : weight->second;
            });
            item_->setStatus(JobStatus::done(info_.fileSize, answer.output->fileSize));
            // Booked as written, so the skipped file counts as converted and its sizes enter the
            // byte totals.
            run().book(*item_, ConversionOutcome{ConversionOutcome::Kind::written, info_.fileSize,
                                                 answer.output->fileSize, answer.target});
            end();
            return;
        }
    }
    planned();
}

void FileConversion::planned() {
    // A search needs VMAF in the tools and a video track that is encoded; otherwise the plan
    // stands as it is.
    if (!run().tools().hasVMAF || !plan_.video.isEncode()) {
        afterPause();
        return;
    }
    const SampleResult* stored = item_->sample(run().videoKey());
    // A stored measurement is reused only if it was made for a VMAF target. One without it leads
    // to a new search, whose result then takes its place under the same key.
    if (stored != nullptr && stored->vmafTarget) {
        applyMeasurement(*stored);
        afterPause();
        return;
    }
    search();
}

void FileConversion::search() {
    item_->setStatus(JobStatus::analyzing(0));
    const Operation::Poster post = ModelAccess::operation(model_)->poster();
    run().pool().submit([post, weakTurn = weak_from_this(), weakItem = std::weak_ptr(item_), info = info_,
                         plan = plan_, settings = run().settings(), tools = run().tools()](std::stop_token stop) {
        // Each search gets its own folder, so searches running side by side do not share sample
        // files.
        const fs::path folder = OperationSteps::newSampleFolder();
        Searched answer;
        try {
            answer.result = Sampler::search(
                info, plan, settings, tools, folder,
                [post, weakItem](double fraction) {
                    post([weakItem, fraction](AppModel&) {
                        auto item = weakItem.lock();
                        // Progress is posted and can arrive late. Without this test it could
                        // overwrite a status that has moved on, for example set an idle file back
                        // to analyzing.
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
        // Placed after the catch, so the samples also go when the search failed or was cancelled.
        platform::fileops::removeQuietly(folder);
        postBack(post, weakTurn, std::move(answer), &FileConversion::searched);
    });
}

void FileConversion::searched(Searched answer) {
    if (!answer.result) {
        // A stop is no failure: the file returns to idle and is not booked. An error that arrives
        // after a stop is treated the same way.
        if (answer.cancelled || stopped()) {
            item_->setStatus(JobStatus::idle());
            end();
        } else {
            fail("Qualitätssuche", "Qualitätssuche fehlgeschlagen: " + answer.error);
        }
        return;
    }
    // Stored even when a stop has come in meanwhile, so the measurement is not lost; afterPause()
    // then ends the turn.
    item_->setSample(run().videoKey(), *answer.result);
    applyMeasurement(*answer.result);
    Log::write(searchLogLine(info_, *answer.result));
    afterPause();
}

void FileConversion::applyMeasurement(const SampleResult& measured) {
    OperationSteps::applyMeasurement(plan_, info_, run().settings(), measured);
}

void FileConversion::afterPause() {
    // Looks again at intervals and does not block the main thread. A stop ends the wait even if
    // the model is still paused.
    if (model_.isPaused() && !stopped()) {
        OperationSteps::after(model_, OperationSteps::kPauseLook, [weakTurn = weak_from_this()](AppModel&) {
            if (auto turn = weakTurn.lock()) {
                turn->afterPause();
            }
        });
        return;
    }
    // The last look at a stop before the job; the file goes back to idle without a booking.
    if (stopped()) {
        item_->setStatus(JobStatus::idle());
        end();
        return;
    }
    // Tested after the measurement was applied, as that works on the plan. Nothing is run for such
    // a file; it is booked with its own size as both old and new size.
    if (plan_.isNoop) {
        const std::int64_t size = info_.fileSize;
        item_->setStatus(JobStatus::noSavings(size));
        run().book(*item_, ConversionOutcome{ConversionOutcome::Kind::noSavings, size, size, {}});
        end();
        return;
    }
    startJob();
}

void FileConversion::startJob() {
    FileItem& item = *item_;
    // Without an estimate the source's own size stands in.
    const double expected = item.estimate() ? item.estimate()->total() : static_cast<double>(info_.fileSize);
    auto job = std::make_shared<ConversionJob>(info_, plan_, run().settings(), run().tools(), run().root(), expected,
                                               target_);
    // Registered before it is submitted, so that a pause or stop finds the job even while it waits
    // for a free worker.
    run().jobStarted(item.id(), job);
    item.setStatus(JobStatus::running(0));
    const Operation::Poster post = ModelAccess::operation(model_)->poster();
    // At least 1, so that an unknown or zero length does not lead to a division by zero. With 120
    // seconds, progress at 30 gives 0.25, and 121 is capped at 1.0.
    const double base = std::fmax(info_.duration, 1.0);
    // The worker shares ownership of the job, which therefore outlives its entry in the run's
    // list; turn, run and record are held weakly.
    run().pool().submit([post, job, weakTurn = weak_from_this(), weakRun = run_, weakItem = std::weak_ptr(item_),
                         base, ffprobe = run().tools().ffprobe](std::stop_token stop) {
        Converted answer;
        try {
            answer.outcome = job->run(
                [post, weakRun, weakItem, base](const FFmpegRunner::Progress& progress) {
                    post([weakRun, weakItem, base, progress](AppModel&) {
                        auto file = weakItem.lock();
                        // Drops progress that arrives once the file is uploading or finished; it
                        // would otherwise fall back to running.
                        if (!file || !file->status().is(JobStatus::Kind::running)) {
                            return;
                        }
                        file->setStatus(JobStatus::running(std::fmin(progress.seconds / base, 1.0)));
                        file->setFps(progress.fps);
                        if (auto run = weakRun.lock()) {
                            run->updateBadge();
                        }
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
            // Only a replaced source has a new file behind the record. The probe has its own try,
            // so that its failure does not count as an error of a conversion that succeeded.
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
        postBack(post, weakTurn, std::move(answer), &FileConversion::converted);
    });
}

void FileConversion::converted(Converted answer) {
    FileItem& item = *item_;
    // Looked at before any stop: a result that was finished when the stop came is still shown and
    // booked.
    if (answer.outcome) {
        const ConversionOutcome& outcome = *answer.outcome;
        if (outcome.kind == ConversionOutcome::Kind::noSavings) {
            item.setStatus(JobStatus::noSavings(outcome.newSize));
        } else {
            item.setStatus(JobStatus::done(outcome.originalSize, outcome.newSize));
            if (outcome.finalURL) {
                // Noted for later files of the run: checked() asks hasPlaced() and so does not
                // mistake this output for their own earlier one.
                run().placed(*outcome.finalURL);
            }
            if (outcome.kind == ConversionOutcome::Kind::replaced && outcome.finalURL) {
                // The record follows the file to its final place. Its probe result changes only if
                // the new probe worked.
                item.setUrl(*outcome.finalURL);
                if (answer.fresh) {
                    item.setInfo(std::move(answer.fresh));
                }
            }
        }
        run().book(item, outcome);
    } else if (answer.cancelled || stopped()) {
        // Like a stop during the search, this leaves the statistics untouched.
        item.setStatus(JobStatus::idle());
    } else {
        item.setStatus(JobStatus::failed(answer.error));
        run().book(item, std::nullopt);
    }
    // Taken off the list before end(), which may finish the whole run.
    run().jobEnded(item.id());
    end();
}

// The empty outcome makes book() count a failure, and the weight still goes into the progress. The
// other files of the run go on.
void FileConversion::fail(const char* stage, const std::string& text) {
    ConversionJob::logFailure(stage, info_.url, text);
    item_->setStatus(JobStatus::failed(text));
    run().book(*item_, std::nullopt);
    end();
}

// Has to be the last thing a step does, since turnEnded() gives up the run's ownership of this
// turn and may start the next file or end the run.
void FileConversion::end() {
    if (auto run = run_.lock()) {
        run->turnEnded(*this);
    }
}
