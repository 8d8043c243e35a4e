// After a power cut a folder's new entries survive only when the folder itself was synced. Every
// folder the program makes for the user's files, the journal and the trash is synced into its parent,
// and the output folder after the result arrived, before the placing reports success.
#include "engine/publish/Publishing.h"
#include "engine/publish/SwapJournal.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "tests/engine/support/Placements.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::writeFile;

namespace {

class DurableFolders : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override {
        IsolatedPathsTest::SetUp();
        fs::remove_all(paths_.dataHome); // a first run: not even ~/.local/share is there
        library = root_ / "Filme";
        fs::create_directories(library);
        before = folders();
        // For each sync of a folder: the names it held at that moment.
        fileops::setFaultHook([this](fileops::Op op, const fs::path& path) {
            if (op == fileops::Op::sync && fs::is_directory(path)) {
                std::scoped_lock lock(mutex);
                for (const auto& entry : fs::directory_iterator(path)) {
                    synced[path.lexically_normal()].insert(entry.path().filename().string());
                }
            }
            return std::error_code();
        });
    }
    void TearDown() override {
        fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }

    std::set<fs::path> folders() const {
        std::set<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
            if (entry.is_directory() && !entry.is_symlink()) {
                found.insert(entry.path().lexically_normal());
            }
        }
        return found;
    }

    bool syncedHolding(const fs::path& folder, const std::string& name) {
        std::scoped_lock lock(mutex);
        auto it = synced.find(folder.lexically_normal());
        return it != synced.end() && it->second.count(name) > 0;
    }

    // Every folder made since the start was synced into its parent while it was there.
    void expectNewFoldersSynced() {
        for (const fs::path& folder : folders()) {
            if (before.count(folder) != 0) {
                continue;
            }
            EXPECT_TRUE(syncedHolding(folder.parent_path(), folder.filename().string())) << folder;
        }
    }

    fs::path library;
    std::set<fs::path> before;
    std::mutex mutex;
    std::map<fs::path, std::set<std::string>> synced;
};

TEST_F(DurableFolders, TheOutputFoldersAndTheResultAreSyncedBeforeItIsWritten) {
    writeFile(library / "Serie" / "Film.avi", "ORIGINAL");
    before = folders();
    const fs::path folder = root_ / "Filme (Quorrin)" / "Serie" / "Staffel 1";
    Publishing::FolderUse use(folder);
    writeFile(folder / ".Film.quorrin-tmp.1a2b3c4d.mkv", "NEW");
    Publishing::Placed placed = Publishing::place(
        placements::placementFor(library / "Serie" / "Film.avi", folder / ".Film.quorrin-tmp.1a2b3c4d.mkv",
                                 folder, OutputMode::separateFolder));
    EXPECT_EQ(placed.target, folder / "Film.mkv");
    EXPECT_TRUE(syncedHolding(folder, "Film.mkv"));
    expectNewFoldersSynced();
}

TEST_F(DurableFolders, TheDataFolderAndTheTrashAreSyncedIntoTheirParentsOnAFirstReplace) {
    writeFile(library / "Film.avi", "ORIGINAL");
    writeFile(library / ".Film.quorrin-tmp.1a2b3c4d.mkv", "NEW");
    Publishing::Placed placed = Publishing::place(
        placements::placementFor(library / "Film.avi", library / ".Film.quorrin-tmp.1a2b3c4d.mkv", library,
                                 OutputMode::replaceOriginal));
    EXPECT_EQ(placed.target, library / "Film.mkv");
    ASSERT_TRUE(fs::is_directory(paths_.dataHome / "Trash" / "info"));
    ASSERT_TRUE(fs::is_directory(paths_.dataFolder()));
    EXPECT_TRUE(syncedHolding(library, "Film.mkv"));
    expectNewFoldersSynced();
}

} // namespace
