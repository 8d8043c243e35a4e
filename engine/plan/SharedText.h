#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// A short text that many plans carry alike, such as a decision's reason ("wird kopiert", "Englisch
// nicht gewählt"). Every plan of a large folder is kept for the whole session and planned again on
// every change of the settings: one copy per distinct text serves them all, for the life of the
// program, and a plan holds only its address (no count to keep, no cache line that the planning
// threads would share). Only for texts made from fixed tables (language and codec names, bitrate
// steps), whose number is bounded. Reads as the text; equal when the texts are equal.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text);
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    const std::string& str() const { return text_ != nullptr ? *text_ : emptyText(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return str().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_ || a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

private:
    static const std::string& emptyText();

    const std::string* text_ = nullptr;
};
