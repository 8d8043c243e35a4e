/*
 * Drives delayed steps of a model's running operation and turns sample measurements into plan
 * changes. A delayed step is tied to the operation's generation number when it is queued, and
 * model, operation and number are checked again when the queue fires it. Measurements either
 * replace the whole plan or change just its quality value. No state is kept here between calls.
 */
#include "model/OperationSteps.h"

#include "model/Operation.h"
#include "platform/MainQueue.h"

#include "engine/plan/Planner.h"
#include "engine/publish/ErrorText.h"
#include "engine/sample/SampleResult.h"
#include "engine/tools/Cancellation.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Uuid.h"

namespace OperationSteps {

// Without a current operation there is no generation to tie the step to, so it is dropped at once
// and nothing is queued.
void after(AppModel& model, std::chrono::milliseconds delay, std::function<void(AppModel&)> step) {
    Operation* current = ModelAccess::operation(model);
    if (current == nullptr) {
        return;
    }
    ModelAccess::mainQueue(model).postAfter(
        delay, [ref = model.ref(), generation = current->generation(), step = std::move(step)] {
            // The model is checked before its operation is read, since it may be gone by now.
            // Comparing generations drops a step whose operation was replaced by another during
            // the delay.
            AppModel* alive = ref.get();
            if (alive == nullptr || ModelAccess::operation(*alive) == nullptr ||
                ModelAccess::operation(*alive)->generation() != generation) {
                return;
            }
            step(*alive);
        });
}

std::string describe(const std::exception& error) {
    return ErrorText::errorDescription(error);
}

bool isCancellation(const std::exception& error) {
    // The pointer form of the cast yields null for other error types instead of throwing.
    return dynamic_cast<const Cancelled*>(&error) != nullptr;
}

namespace {

// Info is either a MediaInfo or a shared pointer to one and goes to the planner as it came; media
// is the same data for reading the bitrate.
template <typename Info>
void applyMeasurementTo(Plan& plan, const Info& info, const MediaInfo& media, const ConversionSettings& settings,
                        const SampleResult& measured) {
    constexpr double keepVideoShare = 0.9;
    // With a source video bitrate of 5000, a measured 4600 plans anew and a measured 4400 just
    // sets the quality value.
    if (measured.videoBitrate >= keepVideoShare * media.videoBitrate()) {
        plan = Planner::plan(info, settings, std::string(Planner::measuredNoSavingsReason));
    } else {
        plan.qualityValue = measured.qualityValue;
    }
}

} // namespace

void applyMeasurement(Plan& plan, const MediaInfo& info, const ConversionSettings& settings,
                      const SampleResult& measured) {
    applyMeasurementTo(plan, info, info, settings, measured);
}

void applyMeasurement(Plan& plan, const std::shared_ptr<const MediaInfo>& info, const ConversionSettings& settings,
                      const SampleResult& measured) {
    // The pointer is dereferenced here, so it must not be null.
    applyMeasurementTo(plan, info, *info, settings, measured);
}

std::filesystem::path newSampleFolder() {
    return platform::AppPaths::current().tempDir / ("Quorrin-" + platform::newUuid());
}

} // namespace OperationSteps
