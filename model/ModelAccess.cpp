/*
 * Returns the current conversion run's jobs by reference, or a static empty map that outlives the
 * call when there is none.
 */
#include "model/ModelAccess.h"

#include "model/operations/ConversionRunOperation.h"

const std::map<std::filesystem::path, std::shared_ptr<ConversionJob>>& ModelAccess::jobs(AppModel& model) {
    static const std::map<std::filesystem::path, std::shared_ptr<ConversionJob>> none;
    const ConversionRunOperation* run = running<ConversionRunOperation>(model);
    return run != nullptr ? run->jobs() : none;
}
