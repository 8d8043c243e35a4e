/*
 * Checks the messages that tell which slower ways a volume forced on the file operations. Code
 * calls note with a fallback and a path, the path is traced to its volume through the mount table,
 * and every open Record collects the result until it is asked for its lines. The fixture puts a
 * made-up mount table in place, so the temporary folder appears as an exfat volume of its own. The
 * last test goes through the real file operations, with injected errors in place of a poor file
 * system.
 */
#include "platform/VolumeFallbacks.h"

#include "platform/FileOps.h"
#include "platform/Mounts.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::fallbacks;

namespace {

// The table has two rows: a root on ext4 and the temporary folder on exfat. The sources are shared
// by the whole process, so the old ones are kept and put back after each test.
class VolumeFallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the assertion below, because TearDown runs even when SetUp fails and would
        // otherwise install empty sources.
        saved_ = platform::VolumeSources::current();
        auto device = platform::deviceOf(dir.path());
        ASSERT_TRUE(device);
        platform::VolumeSources sources = saved_;
        // The second row carries the real device numbers of the folder, so a lookup by device
        // finds it as well as one by path.
        sources.mountInfoText = "1 0 0:1 / / rw - ext4 /dev/sda1 rw\n36 1 " + std::to_string(device->major) +
                                ":" + std::to_string(device->minor) + " / " + dir.path().string() +
                                " rw - exfat /dev/sdb1 rw\n";
        platform::VolumeSources::setCurrent(sources);
    }
    void TearDown() override { platform::VolumeSources::setCurrent(saved_); }

    testsupport::TempDir dir;
    platform::VolumeSources saved_;
};

TEST_F(VolumeFallbacksTest, ARecordNamesEachVolumeOnceWithEveryFallbackItForced) {
    testsupport::writeFile(dir / "Film.mkv", "x");
    note(Fallback::noExchange, dir / "Film.mkv"); // before the record: not its business
    Record record;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The counter is captured by value because the loop changes it while the threads run; the
        // rest may be shared by reference, since all threads are joined before it goes away.
        threads.emplace_back([&, i] {
            const Fallback fallbacks[] = {Fallback::noUnnamedTemporary, Fallback::noRenameNoReplace,
                                          Fallback::noHardLinks};
            for (int n = 0; n < 50; ++n) {
                // Thread 0 notes unnamed files, then renaming, then hard links, and thread 1
                // starts one further on. The 8 × 50 = 400 notes must shrink to one line with three
                // entries.
                note(fallbacks[(i + n) % 3],
                     n % 2 == 0 ? dir / "Film.mkv" : dir / "Neu.mkv"); // Neu.mkv: not made yet
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The made-up table has no row for /proc, so this file is counted to the root volume and gives
    // a second line.
    note(Fallback::noExchange, "/proc/self/status"); // another volume
    EXPECT_EQ(record.lines(), (std::vector<std::string>{
                                  "Laufwerk " + dir.path().string() +
                                      " (exfat): keine harten Links, kein Umbenennen ohne Ersetzen, keine "
                                      "unbenannten Temporärdateien – langsamerer Ersatzweg.",
                                  "Laufwerk / (ext4): kein Austausch – langsamerer Ersatzweg."}));
}

TEST_F(VolumeFallbacksTest, EachOpenRecordHearsOnlyWhatHappenedWhileItWasOpen) {
    // An optional, so that this record can be closed while the second one, opened later, stays
    // open.
    std::optional<Record> first;
    first.emplace();
    note(Fallback::noExchange, dir.path());
    Record second;
    note(Fallback::noHardLinks, dir.path());
    const std::string volume = "Laufwerk " + dir.path().string() + " (exfat): ";
    // The exchange was noted first but is listed second: the wording follows a fixed order, not
    // the order of the notes.
    EXPECT_EQ(first->lines(), std::vector<std::string>{
                                  volume + "keine harten Links, kein Austausch – langsamerer Ersatzweg."});
    EXPECT_EQ(second.lines(),
              std::vector<std::string>{volume + "keine harten Links – langsamerer Ersatzweg."});
    // Closing one record must not disturb the other: the next note still reaches it and is added
    // to what it already had.
    first.reset();
    note(Fallback::noRenameNoReplace, dir.path());
    EXPECT_EQ(second.lines(), std::vector<std::string>{volume + "keine harten Links, kein Umbenennen ohne "
                                                                "Ersetzen – langsamerer Ersatzweg."});
}

} // namespace

namespace {

// Each file operation notes the slower way it takes where it takes it; a folder, which never has
// a second name, says nothing about hard links.
TEST_F(VolumeFallbacksTest, TheFileOperationsNoteTheWaysTheyFallBackTo) {
    namespace fileops = platform::fileops;
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* noted; // empty: nothing
    };
    // Makes each listed operation fail with its error, as a volume without it would answer.
    auto refuse = [](std::map<fileops::Op, int> refused) {
        // The map is copied into the hook, which is called long after refuse has returned.
        fileops::setFaultHook([refused](fileops::Op op, const fs::path&) {
            auto it = refused.find(op);
            return it != refused.end() ? std::error_code(it->second, std::generic_category())
                                       : std::error_code();
        });
    };
    // The cases run in this order and share one folder: the refused link leaves "c" behind, the
    // exchange case adds "e", and the last case uses both again.
    const Case cases[] = {
        {"a file moved without RENAME_NOREPLACE and without hard links",
         [&] {
             // The move first tries the rename, then a hard link. Both are refused, so both are
             // noted, and the move still succeeds by a third way.
             refuse({{fileops::Op::renameNoReplace, EINVAL}, {fileops::Op::link, EPERM}});
             testsupport::writeFile(dir / "a", "x");
             fileops::moveNoReplace(dir / "a", dir / "b");
         },
         "keine harten Links, kein Umbenennen ohne Ersetzen"},
        {"a folder moved without RENAME_NOREPLACE",
         [&] {
             refuse({{fileops::Op::renameNoReplace, EINVAL}});
             fs::create_directories(dir / "f");
             fileops::moveNoReplace(dir / "f", dir / "g");
         },
         "kein Umbenennen ohne Ersetzen"},
        {"a second name refused",
         [&] {
             refuse({{fileops::Op::link, EOPNOTSUPP}});
             testsupport::writeFile(dir / "c", "x");
             EXPECT_THROW(fileops::linkNoReplace(dir / "c", dir / "d"), fs::filesystem_error);
         },
         "keine harten Links"},
        {"no exchange",
         [&] {
             refuse({{fileops::Op::exchange, EINVAL}});
             testsupport::writeFile(dir / "e", "x");
             EXPECT_THROW(fileops::exchange(dir / "e", dir / "c"), fs::filesystem_error);
         },
         "kein Austausch"},
        {"an exchange that fails for another reason",
         [&] {
             // EACCES is about permission and says nothing about what the volume can do, so the
             // exchange still throws but no fallback is noted.
             refuse({{fileops::Op::exchange, EACCES}});
             EXPECT_THROW(fileops::exchange(dir / "e", dir / "c"), fs::filesystem_error);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, so that earlier notes on the same volume do not show up in
        // this one.
        Record record;
        c.act();
        fileops::clearFaultHook();
        const std::string expected =
            *c.noted == '\0'
                ? ""
                : "Laufwerk " + dir.path().string() + " (exfat): " + c.noted + " – langsamerer Ersatzweg.";
        EXPECT_EQ(record.lines(),
                  expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    }
}

} // namespace
