// How names are found on a volume where case does not count (exFAT through FUSE) and on one where it
// does (the test's temporary folder), and the one rename that may only change a name's spelling.
#include "platform/FileOps.h"
#include "platform/NameCase.h"
#include "tests/support/CaseFoldingVolume.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class NameCase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!volume_.missing().empty()) {
            GTEST_SKIP() << volume_.missing();
        }
    }

    testsupport::CaseFoldingVolume volume_;
    testsupport::TempDir plain_;
};

TEST_F(NameCase, AFolderTellsWhetherItFoldsCaseAndHowItListsAName) {
    for (const bool folding : {true, false}) {
        SCOPED_TRACE(folding ? "exFAT" : "temporary folder");
        const fs::path folder = (folding ? volume_.path() : plain_.path()) / "Filme";
        writeFile(folder / "Film.mkv", "x");
        writeFile(folder / "1.2", "x"); // no letters: nothing to try with
        EXPECT_EQ(platform::foldsCase(folder), folding);
        EXPECT_EQ(platform::foldsCase(folder / "Serie" / "Staffel 1"), folding) << "told by the folder above";
        EXPECT_EQ(platform::listedName(folder / "Film.mkv"), "Film.mkv");
        EXPECT_EQ(platform::listedName(folder / "FILM.MKV"),
                  folding ? std::optional<std::string>("Film.mkv") : std::nullopt);
        EXPECT_EQ(platform::listedAsNamed(folder / "film.mkv"), false);
        EXPECT_EQ(platform::listedAsNamed(folder / "Film.mkv"), true);
        EXPECT_EQ(platform::listedName(folder / "Neu.mkv"), std::nullopt);
    }
    // Both spellings side by side: each is listed as itself.
    writeFile(plain_ / "Beide" / "Film.mkv", "a");
    writeFile(plain_ / "Beide" / "film.mkv", "b");
    EXPECT_EQ(platform::foldsCase(plain_ / "Beide"), false);
    EXPECT_EQ(platform::listedName(plain_ / "Beide" / "film.mkv"), "film.mkv");
}

TEST_F(NameCase, ARespellingNeverTakesAnotherFilesName) {
    writeFile(volume_ / "Film.MKV", "result");
    platform::fileops::respell(volume_ / "Film.MKV", volume_ / "Film.mkv");
    EXPECT_EQ(platform::listedName(volume_ / "film.mkv"), "Film.mkv");
    EXPECT_EQ(readFile(volume_ / "Film.mkv"), "result");

    // Where case counts the two names are two files: nothing changes.
    writeFile(plain_ / "Film.MKV", "result");
    writeFile(plain_ / "Film.mkv", "another file");
    for (const fs::path& from : {plain_ / "Film.MKV", plain_ / "Neu.MKV"}) {
        SCOPED_TRACE(from.filename().string());
        try {
            platform::fileops::respell(from, plain_ / (from.stem().string() + ".mkv"));
            ADD_FAILURE() << "respelled onto another name";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists);
        }
    }
    EXPECT_EQ(readFile(plain_ / "Film.MKV"), "result");
    EXPECT_EQ(readFile(plain_ / "Film.mkv"), "another file");
}

} // namespace
