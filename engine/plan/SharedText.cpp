#include "engine/plan/SharedText.h"

#include <mutex>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Every text ever given, never freed (their number is bounded by the tables they come from).
const std::string* lasting(std::string_view text) {
    static std::mutex mutex;
    static auto* texts = new std::unordered_set<std::string, TextHash, std::equal_to<>>();
    const std::scoped_lock lock(mutex);
    auto it = texts->find(text);
    if (it == texts->end()) {
        it = texts->emplace(text).first;
    }
    return &*it;
}

} // namespace

SharedText::SharedText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    // Each planning thread asks its own table first and takes the lock only for a text new to it.
    thread_local std::unordered_map<std::string_view, const std::string*, TextHash> known;
    if (auto it = known.find(text); it != known.end()) {
        text_ = it->second;
        return;
    }
    text_ = lasting(text);
    known.emplace(*text_, text_);
}

const std::string& SharedText::emptyText() {
    static const std::string none;
    return none;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
}
