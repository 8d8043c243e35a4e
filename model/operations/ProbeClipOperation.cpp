/*
 * Cuts a short test clip from the selected file on a worker and reports the outcome on the main
 * thread. start() checks the selection, copies what the encode needs and registers the object with
 * the model; encode() then hands a single task to a pool of one worker. That task reaches the
 * object only through posted callbacks that lock a weak pointer: progressed() while ffmpeg runs,
 * then ended(). The clip gets its final name by a rename after ffmpeg has returned 0.
 */
#include "model/operations/ProbeClipOperation.h"

#include "engine/convert/FFmpegRunner.h"
#include "engine/plan/CommandBuilder.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"
#include "platform/FileOps.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

#include <cmath>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFailed = "Probeclip fehlgeschlagen: ";

} // namespace

// The outcome of the worker's task. After a stop neither saved nor failure is set, and ended()
// then shows no message.
struct ProbeClipOperation::Answer {
    bool saved = false;
    std::optional<std::string> failure; // the text after "Probeclip fehlgeschlagen: "
    fs::path clip;
};

void ProbeClipOperation::start(AppModel& model) {
    const FileItemPtr item = model.selectedItem();
    if (!item || !item->info() || !item->plan()) {
        return;
    }
    // Without a playing time there is no stretch to cut: ffmpeg would write an empty clip.
    const double duration = item->info()->duration;
    // The isfinite test is needed for NaN: NaN <= 0 is false, so the second test alone would let
    // it through.
    if (!std::isfinite(duration) || duration <= 0) {
        model.setMessage("Probeclip nicht möglich: Die Spieldauer von \u201E" + item->name() +
                         "\u201C ist unbekannt.");
        return;
    }
    // Info, plan and settings are copied, so a later change in the model does not reach the
    // running encode. A shared_ptr must own the object before encode() runs, or weak_from_this()
    // would yield an empty pointer.
    auto clip = std::make_shared<ProbeClipOperation>(model, *item->info(), *item->plan(), model.settings());

    model.setActivity(AppModel::Activity::probeClip(0));
    model.setMessage(std::nullopt);

    // Must come before encode(), which fetches the current operation back from the model.
    ModelAccess::beginOperation(model, clip);
    clip->encode(model.tools()->ffmpeg);
}

ProbeClipOperation::ProbeClipOperation(AppModel& model, MediaInfo info, Plan plan, ConversionSettings settings)
    : model_(model), info_(std::move(info)), plan_(std::move(plan)), settings_(std::move(settings)),
      folder_(AppModel::probeClipFolder()), name_(AppModel::probeClipName(info_.url, settings_)),
      segment_(AppModel::probeClipSegment(info_.duration)) {}

void ProbeClipOperation::encode(const fs::path& ffmpeg) {
    Operation& operation = *ModelAccess::operation(model_);
    auto pool = WorkerPool::start(operation, 1);
    pool->submit([post = operation.poster(), weakClip = weak_from_this(), info = info_, plan = plan_,
                  settings = settings_, folder = folder_, name = name_, segment = segment_,
                  ffmpeg](std::stop_token stop) {
        std::error_code ignored;
        try {
            platform::fileops::createFolders(folder); // synced into its parent: the clip is the user's
        } catch (const std::exception&) {
            // Told by the encode, which cannot write there.
        }
        // Encoded under a hidden name and put in place only when complete: a failed or stopped clip
        // never stands under the name of a finished one.
        Answer answer;
        answer.clip = folder / name;
        // The partial file lies in the clip's own folder, so the rename stays within one
        // directory. The new UUID keeps it apart from the partial file of another run.
        const fs::path partial =
            folder / platform::fittedFileName(".", answer.clip.stem().string(),
                                              ".quorrin-tmp." + platform::newUuid() + answer.clip.extension().string());
        try {
            FFmpegRunner runner(
                ffmpeg, CommandBuilder::arguments(info, plan, settings, partial, segment, false),
                [post, weakClip, length = segment.length](const FFmpegRunner::Progress& progress) {
                    // The fraction refers to the segment, not to the whole file: 15 s of a 60 s
                    // segment give 0.25, and 60.4 s are capped at 1.0.
                    post([weakClip, fraction = std::fmin(progress.seconds / length, 1.0)](AppModel&) {
                        if (auto clip = weakClip.lock()) {
                            clip->progressed(fraction);
                        }
                    });
                });
            const int status = runner.run(stop);
            // Once a stop is requested the exit status no longer counts: even a finished encode is
            // not renamed, and its partial file is removed below.
            if (!stop.stop_requested()) {
                if (status == 0) {
                    std::error_code ec;
                    fs::rename(partial, answer.clip, ec); // a clip of the same name is replaced
                    if (ec) {
                        answer.failure = platform::errorDescription(ec);
                    } else {
                        answer.saved = true;
                    }
                } else {
                    answer.failure = runner.errorTail();
                }
            }
        } catch (const std::exception& error) {
            answer.failure = OperationSteps::describe(error);
        }
        if (!answer.saved) {
            // Reached after an exception too, when the partial file may not exist; hence the
            // ignored error code.
            fs::remove(partial, ignored);
        }
        post([weakClip, answer = std::move(answer)](AppModel&) {
            if (auto clip = weakClip.lock()) {
                clip->ended(answer);
            }
        });
    });
}

void ProbeClipOperation::progressed(double fraction) {
    // A report that arrives when another activity is already shown must not bring the probe clip's
    // progress back.
    if (model_.activity().is(AppModel::Activity::Kind::probeClip)) {
        model_.setActivity(AppModel::Activity::probeClip(fraction));
    }
}

void ProbeClipOperation::ended(const Answer& answer) {
    if (answer.saved) {
        ModelAccess::services(model_).desktop->reveal(answer.clip);
        model_.setMessage("Probeclip gespeichert: " + name_ +
                          " \u2013 auf das NAS kopieren und am Fernseher testen.");
    } else if (answer.failure) {
        model_.setMessage(kFailed + *answer.failure);
    }
    model_.setActivity(AppModel::Activity::idle());
}
