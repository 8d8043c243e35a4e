// The conversion run's start and its pause; the run itself is a ConversionRunOperation.
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/operations/ConversionRunOperation.h"

#include <chrono>

// Starts a conversion only from idle with tools and a folder at hand, and toggles the pause of one
// under way. The pause flag flips first and then decides the direction: the jobs are suspended or
// resumed before the run's statistics book the time.
void AppModel::startConversion() {
    if (!activity_.isIdle() || !tools_ || !rootURL_) {
        return;
    }
    ConversionRunOperation::start(*this);
}

void AppModel::togglePause() {
    if (!activity_.is(Activity::Kind::converting)) {
        return;
    }
    setIsPaused(!isPaused_);
    ConversionRunOperation* conversion = ModelAccess::running<ConversionRunOperation>(*this);
    if (isPaused_) {
        if (conversion != nullptr) {
            conversion->suspendJobs();
        }
        updateRun([now = now()](RunStats& stats) { stats.pauseStarted = now; });
    } else {
        if (conversion != nullptr) {
            conversion->resumeJobs();
        }
        // A pause from second 100 to 145 adds 45 to pausedTotal. Clearing pauseStarted afterwards
        // keeps runWork from deducting it again as a current pause.
        if (run_ && run_->pauseStarted) {
            updateRun([now = now()](RunStats& stats) {
                stats.pausedTotal += std::chrono::duration<double>(now - *stats.pauseStarted).count();
                stats.pauseStarted.reset();
            });
        }
    }
}
