#include "engine/media/Language.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using OptText = std::optional<std::string>;

// A decomposed "ö" (o + combining diaeresis), as files written on some systems carry it.
const std::string decomposedOe = "o\xCC\x88";

TEST(Language, NormalizesTagsAndFallsBackToTheTitle) {
    struct Case {
        OptText tag;
        OptText title;
        std::string expected;
    };
    const Case cases[] = {
        {" GER ", {}, "deu"},
        {"\tGerman\t", {}, "deu"},
        {"Deutsch", {}, "deu"},
        {"nob", {}, "nor"},
        {"chi", {}, "zho"},
        {"rum", {}, "ron"},
        {"ukr", {}, "ukr"},
        {"kur", {}, "kur"}, // unknown three-letter tags pass through
        {"KUR", {}, "kur"},
        {"d\xC3\xBCn", {}, "d\xC3\xBCn"}, // three characters, four bytes
        {"de-DE", {}, "und"},
        {"de-DE", "Deutsch", "deu"},
        {{}, "English Commentary", "eng"},
        {"unknown", "Englisch", "eng"},
        {"", "Stereo", "und"},
        {{}, {}, "und"},
        {"zxx", {}, "und"},
        {"mul", "German", "deu"},
        {"fre", "German", "fra"}, // a known tag is never overridden
        {"kur", "Deutsch", "kur"},
        {{}, "German / English", "deu"}, // German words are tested first
        {{}, "DEUTSCH 5.1", "deu"},
        {"x", {}, "und"},
        {"deut", {}, "und"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.value_or("<none>") + " / " + c.title.value_or("<none>"));
        EXPECT_EQ(Language::normalize(c.tag, c.title), c.expected);
    }
}

TEST(Language, GermanNames) {
    struct Case {
        std::string code;
        std::string expected;
    };
    const Case cases[] = {
        {"deu", "Deutsch"},
        {"und", "Unbekannt"},
        {"fra", "Französisch"},
        {"nld", "Niederländisch"},
        {"kur", "Kurdisch"}, // not in our table: ICU's German name
        {"qqq", "QQQ"},      // known nowhere: upper-cased
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Language::name(c.code), c.expected) << c.code;
    }
}

TEST(Language, Badges) {
    const std::pair<std::string, std::string> cases[] = {
        {"deu", "DE"}, {"eng", "EN"}, {"und", "??"}, {"fra", "FR"},
        {"kur", "KU"}, {"x", "X"},    {"", ""},      {"\xC3\xBCnk", "\xC3\x9CN"}, // "ünk" -> "ÜN"
    };
    for (const auto& [code, badge] : cases) {
        EXPECT_EQ(Language::badge(code), badge) << code;
    }
}

TEST(Language, RecognisesCommentaryTitles) {
    const std::pair<OptText, bool> cases[] = {
        {"Hörfilm", true},
        {"H" + decomposedOe + "rfilm", true},             // decomposed, as from another system
        {"H" + std::string("O\xCC\x88") + "RFILM", true}, // upper-case and decomposed
        {"HÖRFILM", true},
        {"Director's Commentary", true},
        {"Audiodeskription", true},
        {"Audio Description", true},
        {"Descriptive Video", true},
        {"Kommentar der Regisseurin", true},
        {"Hoerfilm", true},
        {"Deutsch DTS", false},
        {"Horfilm", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [title, expected] : cases) {
        EXPECT_EQ(Language::looksLikeCommentary(title), expected) << title.value_or("<none>");
    }
}

// The tables (and ICU's data behind them) are set up on first use; probes run in parallel, so
// several threads may be first together.
TEST(Language, FirstUseFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] {
            const std::string code = Language::normalize("GER", "H" + decomposedOe + "rfilm");
            results[i] = Language::name(code) + "|" + Language::name("kur") + "|" +
                         Language::badge("\xC3\xBCnk") + "|" +
                         (Language::looksLikeCommentary("HÖRFILM") ? "ja" : "nein");
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "Deutsch|Kurdisch|\xC3\x9CN|ja");
}

} // namespace
