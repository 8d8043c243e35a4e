/*
 * Hands worker results to the main queue; the weak link is tested when a step runs, not when it is
 * posted.
 */
#include "model/Operation.h"

void Operation::Poster::operator()(std::function<void(AppModel&)> step) const {
    queue_->post([link = link_, step = std::move(step)] {
        if (auto alive = link.lock()) {
            step(*alive->model);
        }
    });
}

Operation::Operation(AppModel& model, platform::MainQueue& queue, std::uint64_t generation)
    : queue_(queue), link_(std::make_shared<Poster::Link>(Poster::Link{&model})), generation_(generation) {}

Operation::~Operation() {
    link_.reset();
    stop_.request_stop();
    // A std::thread destroyed while joinable ends the program, so each is joined here, after the
    // stop request that lets it end.
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void Operation::spawn(std::function<void(std::stop_token)> work) {
    workers_.emplace_back([work = std::move(work), token = stop_.get_token()] { work(token); });
}
