/*
 * Exercises the file operations that must not lose data: moving without replacing, copying, and
 * writing atomically. Failures are simulated with a fault hook, which is asked before an operation
 * and can return an error in its place. The tests then look at the disk to see what survived. Two
 * further checks cover the German error texts.
 */
#include <gtest/gtest.h>

#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace platform::fileops;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class FileOpsTest : public ::testing::Test {
protected:
    // The hook is set through a free function and outlives the test object. Left in place, it
    // would make later tests fail and could refer to local variables that are gone.
    void TearDown() override { clearFaultHook(); }
    TempDir dir;
};

// Also where the volume lacks the no-replace rename (a hard link then) and hard links as well.
TEST_F(FileOpsTest, MoveNeverReplacesAnExistingFile) {
    struct Volume {
        const char* name;
        bool renameFlags;
        bool hardLinks;
    };
    // Three kinds of volume: one with everything, one where the move has to fall back to a hard
    // link, and one where that is refused as well.
    for (const Volume& v : {Volume{"full", true, true}, Volume{"no rename flags", false, true},
                            Volume{"no hard links", false, false}}) {
        SCOPED_TRACE(v.name);
        int links = 0;
        // An empty error code lets the operation go ahead. Link attempts are counted before they
        // are refused, so a failed one counts too.
        setFaultHook([&](Op op, const fs::path&) {
            links += op == Op::link ? 1 : 0;
            if (op == Op::renameNoReplace && !v.renameFlags) {
                // Linux reports a rename flag the file system does not support as an invalid
                // argument, and a missing hard link ability as an operation that is not permitted.
                return std::make_error_code(std::errc::invalid_argument);
            }
            return op == Op::link && !v.hardLinks ? std::make_error_code(std::errc::operation_not_permitted)
                                                  : std::error_code();
        });
        // Clears the files of the previous round, whose "b" and "c" would otherwise still be
        // there.
        fs::remove_all(dir / "v");
        writeFile(dir / "v" / "a", "original");
        writeFile(dir / "v" / "b", "other");
        EXPECT_THROW(moveNoReplace(dir / "v" / "a", dir / "v" / "b"), fs::filesystem_error);
        EXPECT_EQ(readFile(dir / "v" / "a"), "original");
        EXPECT_EQ(readFile(dir / "v" / "b"), "other");

        moveNoReplace(dir / "v" / "a", dir / "v" / "c");
        EXPECT_FALSE(fs::exists(dir / "v" / "a"));
        EXPECT_EQ(readFile(dir / "v" / "c"), "original");
        // After a move by hard link the old name must be gone as well; a count of 2 would mean the
        // file still had both names.
        EXPECT_EQ(fs::hard_link_count(dir / "v" / "c"), 1u);
        // Each round makes two moves, the refused one and the successful one, and each tries one
        // link: 2 in all. With rename flags the link is never tried.
        EXPECT_EQ(links, v.renameFlags ? 0 : 2); // the fallback was taken
    }
}

TEST_F(FileOpsTest, MovesFolders) {
    writeFile(dir / "f/x", "1");
    moveNoReplace(dir / "f", dir / "g");
    EXPECT_EQ(readFile(dir / "g/x"), "1");
}

TEST_F(FileOpsTest, CopyRefusesAnExistingTargetAndKeepsContent) {
    // 3 << 20 is 3,145,728 bytes.
    std::string big(3 << 20, 'x');
    writeFile(dir / "src", big);
    copyFile(dir / "src", dir / "dst");
    EXPECT_EQ(fs::file_size(dir / "dst"), big.size());
    EXPECT_THROW(copyFile(dir / "src", dir / "dst"), fs::filesystem_error);
    EXPECT_THROW(copyFile(dir / "missing", dir / "dst2"), fs::filesystem_error);
    // A missing source must be noticed without leaving an empty target behind.
    EXPECT_FALSE(fs::exists(dir / "dst2"));
}

TEST_F(FileOpsTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    writeFileAtomically(dir / "j.json", "[1]");
    writeFileAtomically(dir / "j.json", "[1,2]");
    EXPECT_EQ(readFile(dir / "j.json"), "[1,2]");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    // Only j.json may remain. A second entry would be a temporary file left by one of the two
    // writes.
    EXPECT_EQ(entries, 1);
}

TEST_F(FileOpsTest, InjectedFaultsFailBeforeTouchingAnything) {
    writeFile(dir / "a", "original");
    // Written before the hook is set, since the hook would make this write fail too.
    writeFileAtomically(dir / "j.json", "old");
    setFaultHook([](Op op, const fs::path&) {
        return op == Op::close || op == Op::move ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    EXPECT_THROW(moveNoReplace(dir / "a", dir / "b"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_THROW(writeFileAtomically(dir / "j.json", "new"), fs::filesystem_error);
    // The write fails at close, before the new content takes the place of the old, so the old
    // content is still whole.
    EXPECT_EQ(readFile(dir / "j.json"), "old");
    EXPECT_THROW(copyFile(dir / "a", dir / "c"), fs::filesystem_error); // close fails after writing
}

// A copy that fails after its target was created (full disk, a share that drops out) removes the
// partial target: an upload must never look like a whole file.
TEST_F(FileOpsTest, AFailedCopyLeavesNoPartialTarget) {
    writeFile(dir / "src", std::string(1 << 20, 'x'));
    writeFile(dir / "taken", "keep");
    // The target must be gone after each round for the next one to mean anything: a leftover dst
    // would make the following copy fail for being there already, not through the injected fault.
    for (Op failing : {Op::write, Op::sync, Op::close}) {
        SCOPED_TRACE(static_cast<int>(failing));
        setFaultHook([failing](Op op, const fs::path&) {
            return op == failing ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
        });
        EXPECT_THROW(copyFile(dir / "src", dir / "dst"), fs::filesystem_error);
        EXPECT_FALSE(fs::exists(dir / "dst"));
        EXPECT_TRUE(fs::exists(dir / "src"));
    }
    // Without the hook, the only thing left to make the next copy fail is the existing target.
    clearFaultHook();
    // A target that was there before is never the copy's to remove.
    EXPECT_THROW(copyFile(dir / "src", dir / "taken"), fs::filesystem_error);
    EXPECT_EQ(readFile(dir / "taken"), "keep");
}

TEST(ErrorDescription, IsGermanForCommonErrors) {
    EXPECT_EQ(platform::errorDescription(std::make_error_code(std::errc::no_space_on_device)),
              "Auf dem Volume ist nicht genug Platz.");
    fs::filesystem_error e("x", "/p", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(platform::errorDescription(e), "Keine Berechtigung.");
}

} // namespace
