#pragma once

#include <memory>

class AppModel;

// A reference to the model that does not keep it alive: closures that other threads post to the main
// queue hold one and find out, on the main thread, whether the model still exists.
class AppModelRef {
public:
    AppModelRef() = default;
    AppModelRef(AppModel* model, std::weak_ptr<void> alive) : model_(model), alive_(std::move(alive)) {}

    // The model while it exists, else null. Main thread only (where the model is destroyed).
    AppModel* get() const { return alive_.expired() ? nullptr : model_; }

private:
    AppModel* model_ = nullptr;
    std::weak_ptr<void> alive_;
};
