// The probe clip: at most 60 s of the selected file, about a third into it, encoded with exactly the
// arguments of a conversion into the probe-clip folder, then shown in the file manager.
#include "engine/plan/CommandBuilder.h"
#include "engine/convert/FFmpegRunner.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Encodes a short stretch of the selected file on a worker and reveals the result. makeProbeClip()
// checks the state and copies everything the job needs, then marks the activity as busy. The
// worker encodes into a hidden partial file and renames it on success. It reaches the model only
// through posted functions: progress while encoding, then one last step that sets the message and
// returns the activity to idle.
constexpr double kLongestClip = 60.0;
constexpr const char* kFailed = "Probeclip fehlgeschlagen: ";

// Both fields unset means the clip was stopped: the last step then shows no message and only goes
// idle.
struct ClipAnswer {
    bool saved = false;
    std::optional<std::string> failure; // the text after "Probeclip fehlgeschlagen: "
};

} // namespace

std::filesystem::path AppModel::probeClipFolder() {
    return platform::AppPaths::current().videosDir / "Quorrin Probeclips";
}

// Built from stem, codec, quality and container only, so another clip with the same four replaces
// the earlier one, even if its source lies in a different folder.
std::string AppModel::probeClipName(const std::filesystem::path& source, const ConversionSettings& settings) {
    return source.stem().string() + " \u2013 Probeclip " + std::string(shortName(settings.codec)) + " " +
           std::string(title(settings.quality)) + "." + std::string(fileExtension(settings.container));
}

// The start is 35 % in, pulled forward where the clip would run past the end. 6000 s gives 2100
// and 60; 80 s gives min(20, 28) = 20 and 60; 50 s gives 0 and the full 50.
Segment AppModel::probeClipSegment(double duration) {
    const double length = std::fmin(duration, kLongestClip);
    const double start = std::fmin(duration - length, 0.35 * duration);
    return {start < 0 ? 0.0 : start, length};
}

void AppModel::makeProbeClip() {
    if (!activity_.isIdle() || !tools_) {
        return;
    }
    const FileItemPtr item = selectedItem();
    if (!item || !item->info() || !item->plan()) {
        return;
    }
    const MediaInfo info = *item->info();
    // Without a playing time there is no stretch to cut: ffmpeg would write an empty clip.
    if (!std::isfinite(info.duration) || info.duration <= 0) {
        setMessage("Probeclip nicht möglich: Die Spieldauer von \u201E" + item->name() +
                   "\u201C ist unbekannt.");
        return;
    }
    // Copies taken now: later changes to the settings or the selection do not reach the running
    // job.
    const ConversionSettings settings = settings_;
    const fs::path folder = probeClipFolder();
    const std::string name = probeClipName(info.url, settings);
    const Segment segment = probeClipSegment(info.duration);

    // From here until the last posted step sets idle, the first check above turns further calls
    // away.
    setActivity(Activity::probeClip(0));
    setMessage(std::nullopt);

    Operation& operation = beginOperation();
    operationState_.reset();
    auto pool = WorkerPool::start(operation, 1);
    pool->submit([post = operation.poster(), info, plan = *item->plan(), settings, folder, name, segment,
                  ffmpeg = tools_->ffmpeg](std::stop_token stop) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        // Encoded under a hidden name and put in place only when complete: a failed or stopped clip
        // never stands under the name of a finished one.
        const fs::path clip = folder / name;
        // In the same folder, so the rename stays within one file system. The UUID keeps attempts
        // apart, and the extension stays last because ffmpeg normally picks the container by it.
        const fs::path partial = folder / ("." + clip.stem().string() + ".quorrin-tmp." +
                                           platform::newUuid() + clip.extension().string());
        ClipAnswer answer;
        try {
            FFmpegRunner runner(
                ffmpeg, CommandBuilder::arguments(info, plan, settings, partial, segment, false),
                [post, length = segment.length](const FFmpegRunner::Progress& progress) {
                    // 30 s of a 60 s clip gives 0.5; the cap covers reports slightly past the end.
                    // The length is above zero because unknown durations were turned away earlier.
                    post([fraction = std::fmin(progress.seconds / length, 1.0)](AppModel& model) {
                        // A report handled after the activity has changed must not bring the probe
                        // clip state back.
                        if (model.activity().is(AppModel::Activity::Kind::probeClip)) {
                            model.setActivity(AppModel::Activity::probeClip(fraction));
                        }
                    });
                });
            const int status = runner.run(stop);
            // After a stop the exit status means nothing: the clip is neither put in place nor
            // reported as failed.
            if (!stop.stop_requested()) {
                if (status == 0) {
                    std::error_code ec;
                    fs::rename(partial, clip, ec); // a clip of the same name is replaced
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
        // Covers failure, exception, stop and a failed rename alike. If no partial file was
        // written, the removal simply finds nothing.
        if (!answer.saved) {
            fs::remove(partial, ignored);
        }
        // Posted whether the clip was saved, failed or stopped, since otherwise the activity would
        // never return to idle.
        post([answer, clip, name](AppModel& model) {
            if (answer.saved) {
                ModelAccess::services(model).desktop->reveal(clip);
                model.setMessage("Probeclip gespeichert: " + name +
                                 " \u2013 auf das NAS kopieren und am Fernseher testen.");
            } else if (answer.failure) {
                model.setMessage(kFailed + *answer.failure);
            }
            model.setActivity(AppModel::Activity::idle());
        });
    });
}
