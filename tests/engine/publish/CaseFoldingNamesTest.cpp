// Target names on a volume that compares names with their case folded (exFAT, FAT, most external
// drives): two sources whose results differ only in case must not share one file, a source must not
// give way to itself, and messages name the files as the volume lists them.
#include "engine/convert/ConversionJob.h"
#include "engine/publish/Publishing.h"
#include "engine/tools/ToolError.h"
#include "tests/engine/support/Placements.h"
#include "tests/support/CaseFoldingVolume.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class CaseFoldingNames : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override {
        IsolatedPathsTest::SetUp();
        if (!volume_.missing().empty()) {
            GTEST_SKIP() << volume_.missing();
        }
    }

    testsupport::CaseFoldingVolume volume_;
};

TEST_F(CaseFoldingNames, ARunComparesItsTargetsAsTheVolumeComparesNames) {
    ConversionSettings replace;
    ConversionSettings separate;
    separate.outputMode = OutputMode::separateFolder;
    struct Case {
        const char* what;
        bool folding;
        const ConversionSettings* settings;
        std::vector<std::string> sources;  // in table order, below the opened folder "Filme"
        std::vector<std::string> existing; // files there already, below the volume
        std::vector<std::pair<std::size_t, std::string>> moved; // below the volume
    };
    const Case cases[] = {
        {"in place", true, &replace, {"Film.avi", "film.mp4"}, {}, {{1, "Filme/film (Quorrin).mkv"}}},
        {"output folder", true, &separate, {"Film.avi", "film.mp4"}, {},
         {{1, "Filme (Quorrin)/film (Quorrin).mkv"}}},
        {"a source that answers to its target keeps it", true, &replace, {"Film.MKV"}, {}, {}},
        {"and the others give way to it", true, &replace, {"film.avi", "Film.MKV"}, {},
         {{0, "Filme/film (Quorrin).mkv"}}},
        {"another source's earlier output in another case", true, &separate, {"film.mp4"},
         {"Filme (Quorrin)/Film.mkv"}, {{0, "Filme (Quorrin)/film (Quorrin).mkv"}}},
        {"this source's own earlier output", true, &separate, {"film.mp4"}, {"Filme (Quorrin)/film.mkv"}, {}},
        {"a volume that tells case apart", false, &replace, {"Film.avi", "film.mp4"}, {}, {}},
        {"and its output folder", false, &separate, {"film.mp4"}, {"Filme (Quorrin)/Film.mkv"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir plain;
        const fs::path base = c.folding ? volume_.path() : plain.path();
        const fs::path root = base / "Filme";
        std::vector<fs::path> sources;
        for (const std::string& name : c.sources) {
            sources.push_back(root / name);
            writeFile(sources.back(), "source");
        }
        for (const std::string& name : c.existing) {
            writeFile(base / name, "earlier output");
        }
        const auto moved = ConversionJob::movedTargets(
            sources.size(), [&](std::size_t i) -> const fs::path& { return sources[i]; }, *c.settings, root);
        std::vector<std::pair<std::size_t, fs::path>> expected;
        for (const auto& [index, name] : c.moved) {
            expected.emplace_back(index, base / name);
        }
        EXPECT_EQ(moved, expected);
        fs::remove_all(root);
        fs::remove_all(ConversionJob::outputRoot(root));
    }
}

// An output that another source made in an earlier session answers to this source's name, yet it is
// not this source's own earlier output: it stays, and the result takes the clash name. This source's
// own earlier output, spelled as this program writes it, is still replaced.
TEST_F(CaseFoldingNames, AnotherSourcesOutputIsNeverTakenForOnesOwnEarlierOutput) {
    struct Case {
        const char* earlier; // the name of the output found there
        const char* placedAs;
        bool earlierStays;
    };
    for (const Case& c :
         {Case{"Film.mkv", "film (Quorrin).mkv", true}, Case{"film.mkv", "film.mkv", false}}) {
        SCOPED_TRACE(c.earlier);
        const fs::path library = volume_ / "Filme";
        const fs::path output = volume_ / "Filme (Quorrin)";
        writeFile(library / "film.mp4", "ORIGINAL");
        writeFile(output / c.earlier, "EARLIER OUTPUT");
        writeFile(output / ".film.quorrin-tmp.1a2b3c4d.mkv", "NEW");
        const fs::path result = output / ".film.quorrin-tmp.1a2b3c4d.mkv";
        Publishing::Placed placed = Publishing::place(
            placements::placementFor(library / "film.mp4", result, output, OutputMode::separateFolder));
        EXPECT_EQ(placed.target, output / c.placedAs);
        EXPECT_EQ(readFile(output / c.placedAs), "NEW");
        if (c.earlierStays) {
            EXPECT_EQ(namesIn(output), (std::set<std::string>{c.earlier, c.placedAs}));
            EXPECT_EQ(readFile(output / c.earlier), "EARLIER OUTPUT");
        }
        EXPECT_EQ(readFile(library / "film.mp4"), "ORIGINAL");
        fs::remove_all(library);
        fs::remove_all(output);
    }
}

// Film.MKV converted to mkv in place: the file at "Film.mkv" is the source itself, so the result
// takes the name, spelled as this program writes it, and the original goes to the trash.
TEST_F(CaseFoldingNames, ASourceThatAnswersToItsTargetIsReplacedUnderTheTargetsName) {
    const fs::path library = volume_ / "Filme";
    writeFile(library / "Film.MKV", "ORIGINAL");
    writeFile(library / ".Film.quorrin-tmp.1a2b3c4d.mkv", "NEW");
    const fs::path result = library / ".Film.quorrin-tmp.1a2b3c4d.mkv";
    Publishing::Placed placed = Publishing::place(
        placements::placementFor(library / "Film.MKV", result, library, OutputMode::replaceOriginal));
    EXPECT_EQ(placed.kind, ConversionOutcome::Kind::replaced);
    EXPECT_EQ(placed.target, library / "Film.mkv");
    EXPECT_EQ(namesIn(library), std::set<std::string>{"Film.mkv"});
    EXPECT_EQ(readFile(library / "Film.mkv"), "NEW");
    std::vector<fs::path> trashed;
    for (const fs::path& below : {volume_.path(), paths_.home}) {
        for (const fs::path& file : testsupport::filesBelow(below)) {
            if (file.filename() == "Film.MKV" && readFile(file) == "ORIGINAL") {
                trashed.push_back(file);
            }
        }
    }
    EXPECT_EQ(trashed.size(), 1u) << "the original in the trash";
}

// Both names taken by files spelled in another case: the message names them as the volume lists them.
TEST_F(CaseFoldingNames, BothNamesTakenAreNamedAsTheVolumeSpellsThem) {
    const std::string expected = "Am Ziel liegen bereits „FILM.mkv“ und „film (quorrin).mkv“.";
    for (OutputMode mode : {OutputMode::replaceOriginal, OutputMode::separateFolder}) {
        SCOPED_TRACE(mode == OutputMode::replaceOriginal ? "in place" : "output folder");
        const fs::path library = volume_ / "Filme";
        const fs::path folder = mode == OutputMode::replaceOriginal ? library : volume_ / "Filme (Quorrin)";
        writeFile(library / "Film.avi", "ORIGINAL");
        writeFile(folder / "FILM.mkv", "another file");
        writeFile(folder / "film (quorrin).mkv", "yet another file");
        writeFile(folder / ".Film.quorrin-tmp.1a2b3c4d.mkv", "NEW");
        const fs::path result = folder / ".Film.quorrin-tmp.1a2b3c4d.mkv";
        Publishing::Placement p = placements::placementFor(library / "Film.avi", result, folder, mode);
        p.notedTarget = {}; // not an earlier output: another program's file
        try {
            Publishing::place(p);
            ADD_FAILURE() << "placed although both names are taken";
        } catch (const ToolError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
        EXPECT_EQ(readFile(folder / "FILM.mkv"), "another file");
        EXPECT_EQ(readFile(folder / "film (quorrin).mkv"), "yet another file");
        EXPECT_EQ(readFile(library / "Film.avi"), "ORIGINAL");
        fs::remove_all(library);
        fs::remove_all(folder);
    }
}

} // namespace
