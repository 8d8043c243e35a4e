// Names the program makes from a source's name near the file system's limit of 255 bytes: each is
// shortened at a character boundary and keeps its suffix and extension, so that the step that needs
// it works instead of failing with "File name too long".
#include "engine/publish/NetworkSwap.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/SwapJournal.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "tests/engine/support/Placements.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// 250 bytes, mostly two-byte characters: a cut inside one would make the name invalid UTF-8.
std::string longStem() {
    std::string stem = "Film ";
    while (stem.size() < 244) {
        stem += "ä";
    }
    return stem + "x";
}

// `name` is `stem` cut at a character boundary, then `suffix`, in at most 255 bytes.
void expectFitted(const std::string& name, const std::string& stem, const std::string& suffix) {
    ASSERT_LE(name.size(), 255u) << name;
    ASSERT_TRUE(name.ends_with(suffix)) << name;
    std::string kept = name.substr(0, name.size() - suffix.size());
    ASSERT_TRUE(stem.starts_with(kept)) << name;
    EXPECT_NE(static_cast<unsigned char>(stem[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
}

class LongNamesTest : public testsupport::IsolatedPathsTest {
protected:
    void TearDown() override {
        fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }

    const std::string stem = longStem();
};

TEST_F(LongNamesTest, TheClashNameOfALongNameFitsInPlaceAndInTheOutputFolder) {
    for (OutputMode mode : {OutputMode::replaceOriginal, OutputMode::separateFolder}) {
        SCOPED_TRACE(mode == OutputMode::replaceOriginal ? "in place" : "output folder");
        const fs::path library = root_ / "Filme";
        const fs::path folder = mode == OutputMode::replaceOriginal ? library : root_ / "Filme (Quorrin)";
        const fs::path source = library / (stem + ".avi");
        writeFile(source, "ORIGINAL");
        writeFile(folder / (stem + ".mkv"), "another file of the name");
        writeFile(folder / ".Film.quorrin-tmp.1a2b3c4d.mkv", "NEW");
        Publishing::Placement p =
            placements::placementFor(source, folder / ".Film.quorrin-tmp.1a2b3c4d.mkv", folder, mode);
        p.notedTarget = {}; // the name was taken by another program, not by an earlier output

        Publishing::Placed placed = Publishing::place(p);

        expectFitted(placed.target.filename().string(), stem, " (Quorrin).mkv");
        EXPECT_EQ(placed.target.parent_path(), folder);
        EXPECT_EQ(readFile(placed.target), "NEW");
        EXPECT_EQ(readFile(folder / (stem + ".mkv")), "another file of the name");
        fs::remove_all(library);
        fs::remove_all(folder);
    }
}

TEST_F(LongNamesTest, TheOriginalNameOfALongNameFitsOnTheShare) {
    const fs::path share = root_ / "Freigabe";
    const fs::path source = share / (stem + ".avi");
    writeFile(source, "ORIGINAL");
    writeFile(share / ".Film.1234ABCD.quorrin-upload", "NEW");
    // Its deletion fails: the original stays visible under its "(Original)" name for the user.
    fileops::setFaultHook([](fileops::Op op, const fs::path& path) {
        return op == fileops::Op::remove && path.filename().string().ends_with(" (Original).avi")
                   ? std::make_error_code(std::errc::permission_denied)
                   : std::error_code{};
    });
    NetworkSwap::swap(source, share / ".Film.1234ABCD.quorrin-upload", share / (stem + ".mkv"), 3);

    const std::string renamed = NetworkSwap::renamedPath(source).filename().string();
    expectFitted(renamed, stem, " (Original).avi");
    EXPECT_EQ(readFile(share / renamed), "ORIGINAL");
    EXPECT_EQ(readFile(share / (stem + ".mkv")), "NEW");
    EXPECT_TRUE(SwapJournal::entries().empty());
}

} // namespace
