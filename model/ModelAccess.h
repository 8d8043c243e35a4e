#pragma once

#include "model/AppModel.h"
#include "model/Operation.h"

#include <filesystem>
#include <map>
#include <memory>
#include <variant>

class ConversionJob;

// What the model's background operations reach of the model beyond its public surface: the queue, the
// services, the running operation and its state. Included by the model's own sources and their tests
// only.
class ModelAccess {
public:
    static platform::MainQueue& mainQueue(AppModel& model) { return *model.services_.mainQueue; }
    static const AppServices& services(const AppModel& model) { return model.services_; }

    // The current (or last finished) background operation, if any.
    static Operation* operation(AppModel& model) { return model.operation_.get(); }

    // Replaces the last operation, which must have ended, by a new one that keeps `state` between its
    // steps, and returns it. The old operation's workers are stopped and joined first, then its state
    // goes.
    template <typename State>
    static Operation& beginOperation(AppModel& model, std::shared_ptr<State> state) {
        Operation& operation = beginOperation(model);
        model.operationState_ = std::move(state);
        return operation;
    }
    // The same for an operation that keeps nothing between its steps.
    static Operation& beginOperation(AppModel& model) {
        model.operation_ = std::make_unique<Operation>(model, *model.services_.mainQueue, ++model.generations_);
        model.operationState_ = std::monostate{};
        return *model.operation_;
    }

    // The state of the current (or last finished) operation when it is of this kind, else null.
    template <typename State>
    static State* running(AppModel& model) {
        auto* held = std::get_if<std::shared_ptr<State>>(&model.operationState_);
        return held != nullptr ? held->get() : nullptr;
    }

    // The conversion jobs that run at the moment, by their file's id; empty unless a conversion run
    // is current.
    static const std::map<std::filesystem::path, std::shared_ptr<ConversionJob>>& jobs(AppModel& model);
};
