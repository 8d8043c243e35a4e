/*
 * Tests the settings store that keeps JSON values in memory and saves them to one file in the
 * background. A change takes effect in memory at once, and flush() waits for the disk and tells
 * whether saving worked. Most tests then open a second store on the same path to see what really
 * reached the file. The rest cover damaged files, failed saves, and a disk that hangs.
 */
#include "platform/SettingsStore.h"

#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include "tests/support/StuckDisk.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::JsonFileSettingsStore;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Directory iteration has no fixed order, so the names are sorted to make them comparable.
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
    // The folders above the file do not exist yet in the fresh temporary folder; the store has to
    // create them.
    const fs::path file = dir / "config/Quorrin/org.quorrin.Quorrin.json";
    {
        auto store = JsonFileSettingsStore::open(file);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->value("settings"));
        store->setValue("settings", {{"codec", "hevcX265"}, {"parallelJobs", 2}});
        store->setValue("lastFolder", "/home/a/Filme");
        // Closing the store writes what is still being saved.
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
    // The first text is cut off, while the other two are valid JSON but no object. All three count
    // as broken, because the store needs an object at the top to look up keys.
    for (const std::string broken : {"{\"settings\": ", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(broken);
        // Starts each round with an empty folder, so that the count of two names below is not
        // disturbed by files set aside earlier.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        writeFile(file, broken);
        auto store = JsonFileSettingsStore::open(file);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->value("settings"));
        store->setValue("lastFolder", "/x");
        ASSERT_TRUE(store->flush());
        auto names = entries(dir.path());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "store.json");
        // rfind() with position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the name open.
        EXPECT_EQ(names[1].string().rfind("store.json.defekt-", 0), 0u);
        // The set-aside file must hold the old content byte for byte, so that nothing in it is
        // lost.
        EXPECT_EQ(readFile(dir / names[1]), broken);
    }
}

TEST(SettingsStoreTest, AFailedSaveKeepsTheValueInMemoryAndTheOldFile) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    auto store = JsonFileSettingsStore::open(file);
    store->setValue("lastFolder", "/old");
    ASSERT_TRUE(store->flush());
    // Only writes reported under the store's own path fail. The first value was flushed before
    // this, so the file already holds "/old".
    platform::fileops::setFaultHook([&](platform::fileops::Op op, const fs::path& path) {
        return op == platform::fileops::Op::write && path == file
                   ? std::make_error_code(std::errc::no_space_on_device)
                   : std::error_code();
    });
    store->setValue("lastFolder", "/new");
    EXPECT_FALSE(store->flush());
    // The hook refers to the local variable file, so it has to be removed before the test ends.
    platform::fileops::clearFaultHook();
    EXPECT_EQ(store->string("lastFolder"), "/new");
    EXPECT_EQ(JsonFileSettingsStore::open(file)->string("lastFolder"), "/old");
}

TEST(SettingsStoreTest, SomethingOtherThanAFileInItsPlaceCannotBeOpenedAndIsLeftAlone) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    // Writing a file below it makes store.json a folder. Unlike a broken file, it is not moved
    // aside: open() fails and the folder keeps its content.
    writeFile(file / "inside", "x");
    EXPECT_FALSE(JsonFileSettingsStore::open(file));
    EXPECT_TRUE(fs::exists(file / "inside"));
}

TEST(SettingsStoreTest, TextThatIsNotUtf8IsStillSaved) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    auto store = JsonFileSettingsStore::open(file);
    // A lone byte E9 is not valid UTF-8, and nlohmann's dump() throws on such text by default. The
    // test asks that saving works and a text comes back, not that the bytes are the same.
    store->setValue("lastFolder", std::string("/Filme/caf\xe9"));
    EXPECT_TRUE(store->flush());
    EXPECT_TRUE(JsonFileSettingsStore::open(file)->string("lastFolder"));
}

TEST(SettingsStoreTest, ChangesReturnAtOnceWhileTheDiskIsStuckAndTheLastOneWins) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    auto store = JsonFileSettingsStore::open(file);
    testsupport::StuckDisk disk(file);
    // Each change would wait for the disk if it were saved on the caller's thread: done on a thread of
    // the test's own, so that a store that blocks fails the test instead of hanging it.
    auto changes = std::async(std::launch::async, [&] {
        for (int n = 1; n <= 50; ++n) {
            store->setValue("n", n);
            EXPECT_EQ(store->value("n"), n) << "a stored value is in effect at once";
        }
    });
    ASSERT_TRUE(disk.writeStuck());
    // The outcome is kept and asserted only after release(). Leaving the test here would destroy
    // the future first, whose destructor waits for the thread, and a store that blocks would then
    // hang the test.
    const bool returned = changes.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    EXPECT_EQ(JsonFileSettingsStore::open(file)->value("n"), std::nullopt) << "nothing is on the disk yet";
    disk.release();
    ASSERT_TRUE(returned) << "a change waited for the stuck disk";

    EXPECT_TRUE(store->flush());
    EXPECT_EQ(JsonFileSettingsStore::open(file)->value("n"), 50);
    // What the file held as each save began: never a later change before an earlier one.
    std::vector<int> seen;
    for (const std::string& content : disk.contentsBeforeEachWrite()) {
        // An empty content means nothing had been saved yet and counts as 0. Values may be
        // skipped, as the disk need not see every change: 0, 1, 50 passes, while 0, 50, 1 fails.
        seen.push_back(content.empty() ? 0 : nlohmann::json::parse(content).at("n").get<int>());
    }
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "a later save was overtaken by an earlier one";
    EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"store.json"});
}

} // namespace
