/*
 * Checks the helpers that fold, compare, validate and cut names, and the folders derived from a
 * root or from the environment. Names are handled as UTF-8 bytes, so one word can arrive composed
 * or decomposed, and lengths count bytes rather than characters. The tables hold inputs that must
 * match next to inputs that must stay apart. The test for the videos folder sets environment
 * variables first, because the paths are read from them.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppPaths.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Text, LowercasesUnicodeAndComposes) {
    EXPECT_EQ(platform::lowercased("HÖRFILM"), "hörfilm");
    EXPECT_EQ(platform::nfc("ho\xCC\x88rfilm"), "hörfilm"); // o + combining diaeresis
    // Folding does both jobs at once: the capital O and its combining mark (CC 88) end up as the
    // single letter ö (C3 B6), the same bytes a composed lower-case name has.
    EXPECT_EQ(platform::foldedForMatching("HO\xCC\x88RFILM"), "hörfilm");
    EXPECT_EQ(platform::trimmed("  a b \n"), "a b");
}

// Names that a volume where case does not count finds as one; bytes that are not UTF-8 stay apart.
TEST(Text, CaseFoldedFormsOfNames) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // Folding can change the number of letters, as ß becomes ss. The last row guards against a
    // fold that turns bad bytes into one replacement character, which would make two different
    // files look like one.
    const std::vector<Case> cases = {
        {"Film.mkv", "FILM.MKV", true},
        {"Straße.mkv", "STRASSE.mkv", true},
        {"Hörfilm.mkv", "HO\xCC\x88RFILM.mkv", true}, // composed and decomposed
        {"ΣΟΦΙΑ.mkv", "σοφια.mkv", true},
        {"Film 1.mkv", "Film 2.mkv", false},
        {"\xFF.mkv", "\xFE.mkv", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::caseFolded(c.a) == platform::caseFolded(c.b), c.same) << c.a << " / " << c.b;
    }
    EXPECT_EQ(platform::uppercased("straße"), "STRASSE");
}

TEST(Text, GermanLanguageNames) {
    EXPECT_EQ(platform::germanLanguageName("de"), "Deutsch");
    EXPECT_EQ(platform::germanLanguageName("deu"), "Deutsch");
    EXPECT_EQ(platform::germanLanguageName("en"), "Englisch");
    EXPECT_EQ(platform::germanLanguageName("qqq"), "");
    EXPECT_EQ(platform::germanLanguageName(""), "");
}

TEST(Text, FileManagerOrderComparesDigitsAsNumbers) {
    std::vector<std::string> names{"Folge 10.mkv", "folge 2.mkv", "Äpfel.mkv", "Zebra.mkv", "Folge 1.mkv"};
    // A plain byte comparison would put "Folge 10" before "folge 2" and "Äpfel" last, since Ä
    // starts with byte C3.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return platform::localizedStandardCompare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"Äpfel.mkv", "Folge 1.mkv", "folge 2.mkv", "Folge 10.mkv", "Zebra.mkv"}));
}

TEST(Text, TellsWellFormedUtf8FromBytesThatAreNot) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The refused sequences can be worked out by hand: C0 AF would decode to 2F, ED A0 80 to
    // U+D800 and F4 90 80 80 to U+110000.
    const std::vector<Case> cases = {
        {"", true},
        {"Urlaub 2024.mkv", true},
        {"K\xC3\xA4se \xE2\x80\x93 \xF0\x9F\x8E\xAC", true}, // two, three and four bytes
        {"K\xE4se", false},                                      // Latin-1
        {"\xC3", false},                                         // cut off
        {"\xC0\xAF", false},                                    // overlong "/"
        {"\xED\xA0\x80", false},                               // a surrogate
        {"\xF4\x90\x80\x80", false},                          // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isValidUtf8(c.bytes), c.valid) << c.bytes;
        // The repairing reading leaves exactly the well-formed ones as they are.
        EXPECT_EQ(platform::validUtf8(c.bytes) == c.bytes, c.valid) << c.bytes;
    }
}

TEST(AppPaths, UnderPutsEveryFolderBelowTheRoot) {
    auto p = platform::AppPaths::under("/r");
    EXPECT_EQ(p.logFile(), "/r/state/Quorrin/Quorrin.log");
    EXPECT_EQ(p.localWorkFolder(), "/r/cache/Quorrin/Arbeit");
    EXPECT_EQ(p.dataFolder(), "/r/data/Quorrin");
}

TEST(AppPaths, ReadsVideosFolderFromUserDirs) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "cfg/user-dirs.dirs", "# comment\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    // Both variables must be set before the paths are asked for: the first leads to
    // user-dirs.dirs, the second replaces $HOME in its value.
    setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    setenv("HOME", dir.path().c_str(), 1);
    auto p = platform::AppPaths::fromEnvironment();
    EXPECT_EQ(p.videosDir, dir / "Filme");
    EXPECT_EQ(p.configHome, dir / "cfg");
}

} // namespace

TEST(FittedFileName, ShortensOnlyTheStemAndNeverInsideACharacter) {
    const std::string suffix = ".quorrin-tmp.1A2B3C4D.mkv";
    EXPECT_EQ(platform::fittedFileName(".", "Film", suffix), ".Film" + suffix);
    const std::string longAscii(300, 'a');
    std::string fitted = platform::fittedFileName(".", longAscii, suffix);
    // The prefix takes 1 byte and the suffix 25, so 229 of the 300 letters remain: 1 + 229 + 25 =
    // 255.
    EXPECT_EQ(fitted.size(), 255u);
    EXPECT_TRUE(fitted.ends_with(suffix));
    // "ä" is two bytes; 229 bytes of stem room cut one in half, so the stem keeps 228.
    std::string umlauts;
    for (int i = 0; i < 150; ++i) {
        umlauts += "ä";
    }
    fitted = platform::fittedFileName(".", umlauts, suffix);
    EXPECT_EQ(fitted.size(), 254u);
    EXPECT_EQ(platform::validUtf8(fitted), fitted);
}
