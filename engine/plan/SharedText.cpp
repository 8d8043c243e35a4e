#include "engine/plan/SharedText.h"

#include <ostream>
#include <unordered_map>

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Plans are made on several threads at once: each keeps its own table and needs no lock. The texts
// are few (reasons built from language and codec names); a table that grows past any real number of
// them starts again, and texts already handed out live on in their plans.
constexpr std::size_t kMostTexts = 4096;

} // namespace

SharedText::SharedText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    thread_local std::unordered_map<std::string, std::shared_ptr<const std::string>, TextHash, std::equal_to<>> texts;
    if (auto it = texts.find(text); it != texts.end()) {
        text_ = it->second;
        return;
    }
    if (texts.size() >= kMostTexts) {
        texts.clear();
    }
    text_ = std::make_shared<const std::string>(text);
    texts.emplace(std::string(text), text_);
}

const std::string& SharedText::emptyText() {
    static const std::string none;
    return none;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
}
