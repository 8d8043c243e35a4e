#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Change notification of the model's observed fields. A view subscribes to an object and is told, on
// the main thread and at once, which field changed; it coalesces redraws itself. Main thread only.

// Ends a subscription when destroyed (or reset). Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) {
            cancel();
        }
    }

private:
    std::function<void()> cancel_;
};

template <typename Field> class ChangeSignal {
public:
    using Callback = std::function<void(Field)>;

    ChangeSignal() = default;
    // A signal belongs to one object; copying the object does not copy its subscribers.
    ChangeSignal(const ChangeSignal&) : ChangeSignal() {}
    ChangeSignal& operator=(const ChangeSignal&) { return *this; }

    [[nodiscard]] Subscription subscribe(Callback callback) {
        if (!state_) {
            state_ = std::make_shared<State>();
        }
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        state_->slots.push_back(slot);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakState, weakSlot] {
            auto slotLeft = weakSlot.lock();
            if (!slotLeft) {
                return;
            }
            slotLeft->active = false;
            if (auto state = weakState.lock()) {
                std::erase(state->slots, slotLeft);
            }
        });
    }

    // Tells every subscriber. A subscriber may subscribe or unsubscribe others, or itself, meanwhile:
    // the ones removed are not called any more, the ones added are called from the next change on.
    void notify(Field field) const {
        if (!state_ || state_->slots.empty()) {
            return;
        }
        const auto slots = state_->slots;
        for (const auto& slot : slots) {
            if (slot->active) {
                slot->callback(field);
            }
        }
    }

    bool hasSubscribers() const { return state_ && !state_->slots.empty(); }

private:
    struct Slot {
        Callback callback;
        bool active;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<State> state_;
};

// Stores `value` in `slot` unless it equals what is there: the assignment rule of observed fields
// whose type has equality. Returns whether it changed (and so whether to notify).
template <typename T, typename U> bool assignIfDifferent(T& slot, U&& value) {
    if (slot == value) {
        return false;
    }
    slot = std::forward<U>(value);
    return true;
}
