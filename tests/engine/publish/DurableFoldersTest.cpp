// After a power cut a folder's new entries survive only when the folder itself was synced. Every
// folder the program makes for the user's files, the journal and the trash is synced into its parent,
// and the output folder after the result arrived, before the placing reports success. What recovery
// and a failed job undo or remove is synced before the journal or the record of made folders says so.
#include "engine/convert/ConversionJob.h"
#include "engine/publish/LocalReplace.h"
#include "engine/publish/NetworkSwap.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/ToolError.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"
#include "tests/engine/support/Placements.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;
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
        // Each sync of a folder, in order, with the names it held at that moment (and, for the data
        // folder, what its records said); the volume's missing features fail as they do there.
        fileops::setFaultHook([this](fileops::Op op, const fs::path& path) {
            if (op == fileops::Op::sync && fs::is_directory(path)) {
                std::scoped_lock lock(mutex);
                Sync sync{fs::weakly_canonical(path), {}, {}};
                for (const auto& entry : fs::directory_iterator(path)) {
                    sync.names.insert(entry.path().filename().string());
                    if (sync.folder == fs::weakly_canonical(paths_.dataFolder()) && entry.is_regular_file()) {
                        sync.records[entry.path().filename().string()] = readFile(entry.path());
                    }
                }
                syncs.push_back(std::move(sync));
            }
            if (op == fileops::Op::move && path == failingMove) {
                return std::make_error_code(std::errc::io_error);
            }
            if ((noRenameFlags && (op == fileops::Op::renameNoReplace || op == fileops::Op::exchange)) ||
                (noHardLinks && op == fileops::Op::link)) {
                return std::make_error_code(noHardLinks && op == fileops::Op::link
                                                ? std::errc::operation_not_permitted
                                                : std::errc::invalid_argument);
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

    struct Sync {
        fs::path folder;
        std::set<std::string> names;
        std::map<std::string, std::string> records; // the data folder's files and their content
    };

    // The first sync from `from` on that `matches`, as its place in the order.
    std::optional<std::size_t> firstSync(const std::function<bool(const Sync&)>& matches,
                                         std::size_t from = 0) {
        std::scoped_lock lock(mutex);
        for (std::size_t i = from; i < syncs.size(); ++i) {
            if (matches(syncs[i])) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::optional<std::size_t> syncOf(const fs::path& folder,
                                      const std::function<bool(const std::set<std::string>&)>& holds,
                                      std::size_t from = 0) {
        const fs::path wanted = fs::weakly_canonical(folder);
        return firstSync([&](const Sync& sync) { return sync.folder == wanted && holds(sync.names); }, from);
    }

    // The first sync of the data folder after which the record file no longer mentions `text`.
    std::optional<std::size_t> recordWithout(const std::string& recordFile, const std::string& text,
                                             std::size_t from = 0) {
        const fs::path data = fs::weakly_canonical(paths_.dataFolder());
        return firstSync(
            [&](const Sync& sync) {
                auto record = sync.records.find(recordFile);
                return sync.folder == data &&
                       (record == sync.records.end() || record->second.find(text) == std::string::npos);
            },
            from);
    }

    bool syncedHolding(const fs::path& folder, const std::string& name) {
        return syncOf(folder, [&](const std::set<std::string>& names) { return names.count(name) > 0; })
            .has_value();
    }

    // The folder was synced holding `original` and no longer `hidden` before the journal was saved
    // without the entry that recorded `hidden` (and after it was saved with it, where that was
    // recorded). Returns where the journal dropped it.
    std::optional<std::size_t> expectSettledBeforeTheJournalDrops(const fs::path& original,
                                                                  const fs::path& hidden) {
        const std::string hiddenName = hidden.filename().string();
        const fs::path data = fs::weakly_canonical(paths_.dataFolder());
        std::optional<std::size_t> recorded = firstSync([&](const Sync& sync) {
            auto journal = sync.records.find("tauschvorgaenge.json");
            return sync.folder == data && journal != sync.records.end() &&
                   journal->second.find(hiddenName) != std::string::npos;
        });
        std::optional<std::size_t> dropped =
            recordWithout("tauschvorgaenge.json", hiddenName, recorded ? *recorded + 1 : 0);
        std::optional<std::size_t> settled = syncOf(
            original.parent_path(),
            [&](const std::set<std::string>& names) {
                return names.count(original.filename().string()) > 0 && names.count(hiddenName) == 0;
            },
            recorded ? *recorded + 1 : 0);
        EXPECT_TRUE(dropped) << "the journal still records " << hidden;
        EXPECT_TRUE(settled) << "the folder was never synced in its settled state";
        if (dropped && settled) {
            EXPECT_LT(*settled, *dropped);
        }
        return dropped;
    }

    void clearSyncs() {
        std::scoped_lock lock(mutex);
        syncs.clear();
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
    bool noRenameFlags = false; // no RENAME_NOREPLACE, no RENAME_EXCHANGE (NFS, FUSE)
    bool noHardLinks = false;   // FAT family, many FUSE file systems
    fs::path failingMove;       // a move of this file fails
    std::mutex mutex;
    std::vector<Sync> syncs;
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

// What a power cut in the middle of a replace leaves behind.
enum class Left {
    parkedOnly,    // the original under its hidden name only, the result not yet in place
    secondName,    // the original under its own name and, as a hard link, under the hidden one
    resultInPlace, // the result at the name, the original still under the hidden one
};

struct Interrupted {
    const char* name;
    bool local; // a local replace (the original goes to the trash), else a network swap
    Left left;
    bool noRenameFlags;
    bool noHardLinks;
    bool volumeTrash;    // the library on a volume of its own, which has its own trash
    const char* message; // what recovery reports; none: nothing
};

// A second file system for the trash on the file's own volume; the shared-memory tmpfs is one on
// most machines.
std::optional<fs::path> folderOnAnotherVolume(const fs::path& than) {
    struct stat shm {
    }, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(than.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        return std::nullopt;
    }
    std::string pattern = "/dev/shm/quorrin-durable-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return fs::path(pattern);
}

// Recovery moves a parked original back, or removes a hidden name, and then saves the journal
// without the entry: the folder must be on the disk in its settled state first, or a power cut can
// leave the original only under its hidden name with nothing left that knows of it.
TEST_F(DurableFolders, RecoverySyncsWhatItSettledBeforeTheJournalDropsTheEntry) {
    const std::string originalBytes = "ORIGINAL VIDEO";
    const std::string resultBytes = "NEW";
    const Interrupted cases[] = {
        {"local, renamed aside, no rename flags", true, Left::parkedOnly, true, false, false,
         "Original wiederhergestellt: "},
        {"local, renamed aside, no hard links", true, Left::parkedOnly, true, true, false,
         "Original wiederhergestellt: "},
        {"local, second name left", true, Left::secondName, true, false, false, nullptr},
        {"local, result in place, home trash", true, Left::resultInPlace, true, true, false,
         "Tausch abgeschlossen: "},
        {"local, result in place, trash on the file's volume", true, Left::resultInPlace, true, true, true,
         "Tausch abgeschlossen: "},
        {"network, parked, no rename flags", false, Left::parkedOnly, true, false, false,
         "Original wiederhergestellt: "},
        {"network, parked, no hard links", false, Left::parkedOnly, true, true, false,
         "Original wiederhergestellt: "},
        {"network, move cut between link and unlink", false, Left::secondName, true, false, false,
         "Original wiederhergestellt: "},
        {"network, done but for the deletion", false, Left::resultInPlace, true, true, false,
         "Tausch abgeschlossen: "},
    };
    int index = 0;
    auto check = [&](const Interrupted& c) { // a failed assertion ends its own case only
        std::optional<fs::path> folder = library / std::to_string(++index);
        if (c.volumeTrash && !(folder = folderOnAnotherVolume(paths_.dataHome))) {
            std::cerr << "no writable /dev/shm on a volume of its own, not tried: " << c.name << "\n";
            return;
        }
        const fs::path original = *folder / "Film.mkv";
        const fs::path backup = *folder / ".Film.mkv.quorrin-original";
        writeFile(c.left == Left::parkedOnly ? backup : original,
                  c.left == Left::resultInPlace ? resultBytes : originalBytes);
        if (c.left == Left::secondName) {
            fs::create_hard_link(original, backup);
        } else if (c.left == Left::resultInPlace) {
            writeFile(backup, originalBytes);
        }
        SwapJournal::add({original.string(), backup.string(), original.string(),
                          static_cast<std::int64_t>(resultBytes.size()), c.local});
        clearSyncs();
        noRenameFlags = c.noRenameFlags;
        noHardLinks = c.noHardLinks;
        const std::vector<std::string> messages = SwapJournal::recover();
        noRenameFlags = noHardLinks = false;

        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message + original.string());
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{});
        }
        EXPECT_TRUE(SwapJournal::entries().empty());
        EXPECT_FALSE(fileops::existsNoFollow(backup));
        EXPECT_EQ(readFile(original), c.left == Left::resultInPlace ? resultBytes : originalBytes);

        std::optional<std::size_t> dropped = expectSettledBeforeTheJournalDrops(original, backup);
        if (dropped && c.local && c.left == Left::resultInPlace) {
            const fs::path trashFiles = platform::trash::existingLocationFor(*folder)->root / "files";
            std::optional<std::size_t> trashed =
                syncOf(trashFiles, [](const std::set<std::string>& names) { return !names.empty(); });
            ASSERT_TRUE(trashed);
            EXPECT_LT(*trashed, *dropped);
            if (c.volumeTrash) {
                for (const auto& item : fs::directory_iterator(trashFiles)) {
                    fs::remove(trashFiles.parent_path() / "info" /
                               (item.path().filename().string() + ".trashinfo"));
                    fs::remove(item.path());
                }
            }
        }
        if (c.volumeTrash) {
            fs::remove_all(*folder);
        }
    };
    for (const Interrupted& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A replace whose result cannot take the original's name puts the original back from its hidden
// name; that is on the disk before the journal forgets the swap.
TEST_F(DurableFolders, AReplaceThatPutsTheOriginalBackSyncsItBeforeTheJournalDropsTheEntry) {
    struct Case {
        const char* name;
        bool network;
        bool noHardLinks;
    };
    for (const Case& c :
         {Case{"local, no exchange", false, false}, Case{"local, no hard links", false, true},
          Case{"network, no rename flags", true, false}, Case{"network, no hard links", true, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = library / c.name;
        const fs::path source = folder / "Film.mkv";
        const fs::path result = folder / ".Film.quorrin-tmp.1a2b3c4d.mkv";
        writeFile(source, "ORIGINAL VIDEO");
        writeFile(result, "NEW");
        const fs::path hidden = NetworkSwap::parkedPath(source);
        clearSyncs();
        noRenameFlags = true;
        noHardLinks = c.noHardLinks;
        failingMove = result;
        if (c.network) {
            EXPECT_THROW(NetworkSwap::swap(source, result, source, 3), ToolError);
        } else {
            EXPECT_THROW(
                LocalReplace::replace(source, result, source, folder / "Film (Quorrin).mkv", 3, std::nullopt),
                ToolError);
        }
        noRenameFlags = noHardLinks = false;
        failingMove.clear();
        EXPECT_EQ(readFile(source), "ORIGINAL VIDEO");
        EXPECT_FALSE(fileops::existsNoFollow(hidden));
        expectSettledBeforeTheJournalDrops(source, hidden);
    }
}

// Output folders left without a result are removed by the failed job and by the scan's clean-up;
// each removal is on the disk before the record of made folders forgets the folder, or a power cut
// can keep an empty folder that nothing says is ours.
TEST_F(DurableFolders, AnEmptyOutputFolderIsSyncedOutOfItsParentBeforeTheRecordForgetsIt) {
    const fs::path output = ConversionJob::outputRoot(library);
    const fs::path season = output / "Serie" / "Staffel 1";
    const std::pair<const char*, std::function<void()>> removers[] = {
        {"a job without a result", [&] { Publishing::removeEmptyFolders(season, output); }},
        {"the scan's clean-up", [&] { ConversionJob::removeRunLeftovers(library); }},
    };
    for (const auto& [name, removeFolders] : removers) {
        SCOPED_TRACE(name);
        Publishing::FolderUse(season).release();
        clearSyncs();
        removeFolders();
        EXPECT_FALSE(fs::exists(output));
        for (const fs::path& removed : {season, season.parent_path()}) {
            SCOPED_TRACE(removed.string());
            std::optional<std::size_t> forgotten =
                recordWithout("angelegte-ordner.json", "\"" + removed.string() + "\"");
            std::optional<std::size_t> synced =
                syncOf(removed.parent_path(), [&](const std::set<std::string>& names) {
                    return names.count(removed.filename().string()) == 0;
                });
            EXPECT_TRUE(forgotten);
            EXPECT_TRUE(synced) << "the parent was never synced without the folder";
            if (forgotten && synced) {
                EXPECT_LT(*synced, *forgotten);
            }
        }
        EXPECT_TRUE(syncOf(library.parent_path(), [&](const std::set<std::string>& names) {
            return names.count(output.filename().string()) == 0;
        }));
    }
}

} // namespace
