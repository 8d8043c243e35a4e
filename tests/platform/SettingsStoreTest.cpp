/*
 * Opens a JSON settings store on a path in a temporary folder, changes values and looks at what
 * reaches the disk. Most checks open the same path a second time, because only a fresh store shows
 * what was saved and not merely kept in memory. Damaged content, a failed write, a folder in the
 * file's place and text that is not UTF-8 are each tried.
 */
#include "platform/SettingsStore.h"

#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::JsonFileSettingsStore;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Returns bare file names in sorted order, since directory_iterator promises no order and the
// tests compare by position.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> result;
    for (const auto& entry : fs::directory_iterator(folder)) {
        result.push_back(entry.path().filename());
    }
    std::sort(result.begin(), result.end());
    return result;
}

TEST(SettingsStoreTest, SavesEveryChangeSoThatAReopenedStoreHasIt) {
    TempDir dir;
    const fs::path file = dir / "config/Quorrin/org.quorrin.Quorrin.json";
    {
        // The inner scope destroys the first store, so the values found below can only come from
        // the file.
        auto store = JsonFileSettingsStore::open(file);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->value("settings"));
        EXPECT_TRUE(store->setValue("settings", {{"codec", "hevcX265"}, {"parallelJobs", 2}}));
        EXPECT_TRUE(store->setValue("lastFolder", "/home/a/Filme"));
    }
    auto reopened = JsonFileSettingsStore::open(file);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->value("settings")->at("parallelJobs"), 2);
    EXPECT_EQ(reopened->string("lastFolder"), "/home/a/Filme");
    // A value that is no text is not read as one.
    EXPECT_EQ(reopened->string("settings"), std::nullopt);
    // No temporary file is left beside the store.
    EXPECT_EQ(entries(file.parent_path()), std::vector<fs::path>{"org.quorrin.Quorrin.json"});
}

TEST(SettingsStoreTest, ABrokenFileIsSetAsideNotOverwritten) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    // The first text is cut off; the other two are valid JSON but not an object, and count as
    // broken all the same.
    for (const std::string broken : {"{\"settings\": ", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(broken);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        writeFile(file, broken);
        auto store = JsonFileSettingsStore::open(file);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->value("settings"));
        ASSERT_TRUE(store->setValue("lastFolder", "/x"));
        auto names = entries(dir.path());
        // "store.json" is a prefix of the set-aside name and therefore sorts first; rfind from
        // position 0 tests for that prefix.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "store.json");
        EXPECT_EQ(names[1].string().rfind("store.json.defekt-", 0), 0u);
        EXPECT_EQ(readFile(dir / names[1]), broken);
    }
}

TEST(SettingsStoreTest, AFailedSaveKeepsTheValueInMemoryAndTheOldFile) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    auto store = JsonFileSettingsStore::open(file);
    ASSERT_TRUE(store->setValue("lastFolder", "/old"));
    // Only a write to exactly this path fails; the empty error code lets every other operation go
    // ahead.
    platform::fileops::setFaultHook([&](platform::fileops::Op op, const fs::path& path) {
        return op == platform::fileops::Op::write && path == file
                   ? std::make_error_code(std::errc::no_space_on_device)
                   : std::error_code();
    });
    EXPECT_FALSE(store->setValue("lastFolder", "/new"));
    platform::fileops::clearFaultHook();
    EXPECT_EQ(store->string("lastFolder"), "/new");
    EXPECT_EQ(JsonFileSettingsStore::open(file)->string("lastFolder"), "/old");
}

TEST(SettingsStoreTest, SomethingOtherThanAFileInItsPlaceCannotBeOpenedAndIsLeftAlone) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    // The file inside turns "store.json" itself into a folder.
    writeFile(file / "inside", "x");
    EXPECT_FALSE(JsonFileSettingsStore::open(file));
    EXPECT_TRUE(fs::exists(file / "inside"));
}

TEST(SettingsStoreTest, TextThatIsNotUtf8IsStillSaved) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    auto store = JsonFileSettingsStore::open(file);
    // The lone byte E9 is not valid UTF-8. The test asks only that some text comes back, not the
    // same bytes.
    EXPECT_TRUE(store->setValue("lastFolder", std::string("/Filme/caf\xe9")));
    EXPECT_TRUE(JsonFileSettingsStore::open(file)->string("lastFolder"));
}

} // namespace
