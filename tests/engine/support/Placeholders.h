#pragma once

#include <string>

// Fills the placeholders of hand-written fixtures ("{s}" for a test's folder and the like).
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}
