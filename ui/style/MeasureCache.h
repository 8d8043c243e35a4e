#pragma once

#include <QSize>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

// What a widget measured, kept while the things the measure depends on (its `Look`) stay the same.
// A layout asks the same questions again after every change anywhere in the window, and for a
// word-wrapped text each answer shapes the whole text anew.
template <class Look> class MeasureCache {
public:
    // Forgets every answer unless `look` is what they were measured for.
    void follow(const Look& look) {
        if (!(look == look_)) {
            look_ = look;
            clear();
        }
    }
    void clear() {
        hint.reset();
        least.reset();
        count_ = 0;
        next_ = 0;
    }

    std::optional<int> height(int width) const {
        for (int i = 0; i < count_; ++i) {
            if (heights_[std::size_t(i)].first == width) {
                return heights_[std::size_t(i)].second;
            }
        }
        return std::nullopt;
    }
    int remember(int width, int height) {
        heights_[std::size_t(next_)] = {width, height};
        next_ = (next_ + 1) % int(heights_.size());
        count_ = std::min(count_ + 1, int(heights_.size()));
        return height;
    }

    std::optional<QSize> hint;  // sizeHint()
    std::optional<QSize> least; // minimumSizeHint()

private:
    Look look_{};
    // A layout asks a handful of widths: the least, the preferred and the ones it is given.
    std::array<std::pair<int, int>, 8> heights_{};
    int count_ = 0;
    int next_ = 0;
};
