// The sampling run's start; the run itself is a SamplingOperation.
#include "model/AppModel.h"
#include "model/operations/SamplingOperation.h"

void AppModel::startSampling(std::optional<int> count, const std::optional<std::set<RowID>>& only) {
    if (!activity_.isIdle() || !tools_) {
        return;
    }
    SamplingOperation::start(*this, count, only);
}
