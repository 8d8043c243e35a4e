#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Requests for one path that wait for the main thread together share one trip there: the answer is
// built once, after the last of them arrived, so every one of them still sees the model as it was
// after its own request came in. Keeps a crowd of phones (or a flood) from queueing one build each.
template <typename Reply>
class RequestBatches {
public:
    // Adds a waiting reply; true when it is the first for its path, and the caller must send the trip.
    bool add(const std::string& path, Reply reply) {
        std::scoped_lock lock(mutex_);
        std::vector<Reply>& waiting = waiting_[path];
        waiting.push_back(std::move(reply));
        return waiting.size() == 1;
    }

    // The replies that wait for `path`, taken when its trip begins; later ones start the next trip.
    std::vector<Reply> take(const std::string& path) {
        std::scoped_lock lock(mutex_);
        auto it = waiting_.find(path);
        if (it == waiting_.end()) {
            return {};
        }
        std::vector<Reply> replies = std::move(it->second);
        waiting_.erase(it);
        return replies;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<Reply>> waiting_;
};
