#pragma once

#include "model/AppModel.h"

#include <filesystem>
#include <map>
#include <memory>

// What the model's background operations reach of the model beyond its public surface: the running
// jobs and the current operation. Included by the model's own
// sources and their tests only.
class ModelAccess {
public:
    static platform::MainQueue& mainQueue(AppModel& model) { return model.mainQueue(); }
    static const AppServices& services(const AppModel& model) { return model.services(); }
    static std::map<std::filesystem::path, std::shared_ptr<ConversionJob>>& jobs(AppModel& model) {
        return model.jobs();
    }
    static Operation* operation(AppModel& model) { return model.operation(); }
    static Operation& beginOperation(AppModel& model) { return model.beginOperation(); }
};
