#pragma once

#include <utility>

namespace platform {

// Runs `fn` when the scope ends, however it ends, unless dismissed first; what fails in it is dropped.
template <class F> class OnExit {
public:
    explicit OnExit(F fn) : fn_(std::move(fn)) {}
    ~OnExit() {
        if (!armed_) {
            return;
        }
        try {
            fn_();
        } catch (...) {
        }
    }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

    // The work succeeded: nothing to undo.
    void dismiss() { armed_ = false; }

private:
    F fn_;
    bool armed_ = true;
};

} // namespace platform
