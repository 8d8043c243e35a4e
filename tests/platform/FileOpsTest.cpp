/*
 * Exercises moving, copying and atomic writing on real files in a temporary folder, then repeats
 * them with injected errors. The fault hook is asked with the operation and a path, and a
 * non-empty error code makes that operation fail. After each failure the tests look at the files
 * themselves, since what is left on disk matters as much as the exception. The last test checks
 * the German error texts.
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

// The hook outlives the test that set it, so it is removed in TearDown, which also runs after a
// failed assertion. Otherwise the next test would inherit the faults.
class FileOpsTest : public ::testing::Test {
protected:
    void TearDown() override { clearFaultHook(); }
    TempDir dir;
};

TEST_F(FileOpsTest, MoveNeverReplacesAnExistingFile) {
    writeFile(dir / "a", "original");
    writeFile(dir / "b", "other");
    EXPECT_THROW(moveNoReplace(dir / "a", dir / "b"), fs::filesystem_error);
    EXPECT_EQ(readFile(dir / "a"), "original");
    EXPECT_EQ(readFile(dir / "b"), "other");

    moveNoReplace(dir / "a", dir / "c");
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "c"), "original");
}

TEST_F(FileOpsTest, MovesFolders) {
    writeFile(dir / "f/x", "1");
    moveNoReplace(dir / "f", dir / "g");
    EXPECT_EQ(readFile(dir / "g/x"), "1");
}

TEST_F(FileOpsTest, CopyRefusesAnExistingTargetAndKeepsContent) {
    std::string big(3 << 20, 'x');
    writeFile(dir / "src", big);
    copyFile(dir / "src", dir / "dst");
    EXPECT_EQ(fs::file_size(dir / "dst"), big.size());
    EXPECT_THROW(copyFile(dir / "src", dir / "dst"), fs::filesystem_error);
    // A missing source has to be noticed before the target is created, so no empty "dst2" may
    // remain.
    EXPECT_THROW(copyFile(dir / "missing", dir / "dst2"), fs::filesystem_error);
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
    // Only j.json may be left; a temporary file from either write would raise the count to 2 or
    // more.
    EXPECT_EQ(entries, 1);
}

TEST_F(FileOpsTest, InjectedFaultsFailBeforeTouchingAnything) {
    writeFile(dir / "a", "original");
    writeFileAtomically(dir / "j.json", "old");
    setFaultHook([](Op op, const fs::path&) {
        // An empty error code lets the operation go on. The move fails by Op::move, the other two
        // calls at the latest by Op::close.
        return op == Op::close || op == Op::move ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    EXPECT_THROW(moveNoReplace(dir / "a", dir / "b"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_THROW(writeFileAtomically(dir / "j.json", "new"), fs::filesystem_error);
    EXPECT_EQ(readFile(dir / "j.json"), "old");
    EXPECT_THROW(copyFile(dir / "a", dir / "c"), fs::filesystem_error); // close fails after writing
}

// A copy that fails after its target was created (full disk, a share that drops out) removes the
// partial target: an upload must never look like a whole file.
TEST_F(FileOpsTest, AFailedCopyLeavesNoPartialTarget) {
    writeFile(dir / "src", std::string(1 << 20, 'x'));
    writeFile(dir / "taken", "keep");
    // These steps come after the target has been created. Each round also needs "dst" gone again,
    // or the next copy would fail because of the leftover and not because of its own fault.
    for (Op failing : {Op::write, Op::sync, Op::close}) {
        SCOPED_TRACE(static_cast<int>(failing));
        setFaultHook([failing](Op op, const fs::path&) {
            return op == failing ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
        });
        EXPECT_THROW(copyFile(dir / "src", dir / "dst"), fs::filesystem_error);
        EXPECT_FALSE(fs::exists(dir / "dst"));
        EXPECT_TRUE(fs::exists(dir / "src"));
    }
    // Without the hook, the failure below can come only from the existing target.
    clearFaultHook();
    // A target that was there before is never the copy's to remove.
    EXPECT_THROW(copyFile(dir / "src", dir / "taken"), fs::filesystem_error);
    EXPECT_EQ(readFile(dir / "taken"), "keep");
}

TEST(ErrorDescription, IsGermanForCommonErrors) {
    EXPECT_EQ(platform::errorDescription(std::make_error_code(std::errc::no_space_on_device)),
              "Auf dem Volume ist nicht genug Platz.");
    fs::filesystem_error e("x", "/p", std::make_error_code(std::errc::permission_denied));
    // The overload for exceptions gives the text of the code alone, without the path "/p" that the
    // exception carries.
    EXPECT_EQ(platform::errorDescription(e), "Keine Berechtigung.");
}

} // namespace
