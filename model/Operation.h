#pragma once

#include "platform/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

class AppModel;

// One piece of background work of the model (its start-up, a scan, a sampling or conversion run, a
// probe clip): the stop source, the worker threads and a generation number. Workers work on copies and
// reach the model only through post(); what they post runs on the main thread, and only while this
// operation still exists, so a replaced operation or a destroyed model drops late results. The
// operation is destroyed on the main thread; it then asks its workers to stop and joins them, which
// is quick because stopping terminates their child processes and workers never wait for the main
// thread.
class Operation {
public:
    // Posts closures to the model for worker threads; cheap to copy.
    class Poster {
    public:
        // Safe from any thread: runs `step` on the main thread while the operation exists.
        void operator()(std::function<void(AppModel&)> step) const;

    private:
        friend class Operation;
        struct Link {
            AppModel* model;
        };
        Poster(platform::MainQueue* queue, std::weak_ptr<Link> link)
            : queue_(queue), link_(std::move(link)) {}

        platform::MainQueue* queue_;
        std::weak_ptr<Link> link_;
    };

    Operation(AppModel& model, platform::MainQueue& queue, std::uint64_t generation);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    std::uint64_t generation() const { return generation_; }
    std::stop_token stopToken() const { return stop_.get_token(); }
    bool stopRequested() const { return stop_.stop_requested(); }
    // Cancels: child processes of the workers are terminated, loops end before their next step.
    void requestStop() { stop_.request_stop(); }

    // Runs `work` on a thread of its own, with the operation's stop token. Main thread only.
    void spawn(std::function<void(std::stop_token)> work);

    Poster poster() const { return Poster(&queue_, link_); }
    void post(std::function<void(AppModel&)> step) const { poster()(std::move(step)); }

private:
    platform::MainQueue& queue_;
    std::shared_ptr<Poster::Link> link_;
    std::uint64_t generation_;
    std::stop_source stop_;
    std::vector<std::thread> workers_;
};
