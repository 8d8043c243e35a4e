/*
 * Exercises a journal that records file swaps on disk so that an interrupted swap can be settled
 * later. An entry names the original, the hidden name it is parked under, the final path and,
 * optionally, the size of the new file. SwapJournal::add and remove update a JSON file in the data
 * folder; recover goes through the entries, restores or deletes parked originals and returns
 * messages that also go to the log. The fixtures provide isolated folders and clear the fault
 * hook, through which tests make chosen file operations fail. Hand-written journals cover damaged
 * content and the outcomes of recovery.
 */
#include "engine/publish/SwapJournal.h"

#include "engine/media/Log.h"
#include "platform/FileOps.h"
#include "tests/engine/support/Placeholders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

namespace fs = std::filesystem;
using SwapJournal::Entry;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The error_code overload turns a missing folder into an empty list instead of an exception.
// Sorting is needed because directory iteration has no defined order.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        found.push_back(e.path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
}

class SwapJournalTest : public testsupport::IsolatedPathsTest {
protected:
    // The hook is set outside the fixture's own state, and a failed ASSERT leaves a test before
    // its own clearFaultHook. Clearing it here, ahead of the base class, keeps it from reaching
    // into later work.
    void TearDown() override {
        platform::fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }

    fs::path share() const { return root_ / "share"; }
    std::string at(const std::string& name) const { return (share() / name).string(); }

    std::string logText() {
        Log::flush();
        return readFile(paths_.logFile());
    }

    // Entries in the journal's folder other than the journal and its lock file.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& name : filesIn(paths_.dataFolder())) {
            // Anything else counts, leftover temporary files included, so an empty result also
            // shows that a failed save cleaned up after itself.
            if (name != "tauschvorgaenge.json" && name != "tauschvorgaenge.lock") {
                found.push_back(name);
            }
        }
        return found;
    }
};

TEST_F(SwapJournalTest, AddCreatesTheFileAndRemovingTheLastEntryDeletesIt) {
    Entry entry{at("Film.mkv"), at(".Film.mkv.quorrin-original"), at("Film.mkv"), 1234};
    SwapJournal::add(entry);
    ASSERT_TRUE(fs::exists(SwapJournal::file()));
    EXPECT_EQ(SwapJournal::file(), paths_.dataFolder() / "tauschvorgaenge.json");

    // Parsed without SwapJournal, which pins the member names on disk and not just a round trip
    // through the class.
    auto json = nlohmann::json::parse(readFile(SwapJournal::file()));
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["original"], entry.original);
    EXPECT_EQ(json[0]["backup"], entry.backup);
    EXPECT_EQ(json[0]["final"], entry.final);
    EXPECT_EQ(json[0]["finalSize"], 1234);
    EXPECT_EQ(readFile(SwapJournal::file()).find('\n'), std::string::npos) << "written compactly";

    auto entries = SwapJournal::entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].finalSize, 1234);

    // The journal is not kept as "[]"; the file goes with its last entry.
    EXPECT_TRUE(SwapJournal::remove(entry));
    EXPECT_FALSE(fs::exists(SwapJournal::file()));
    EXPECT_TRUE(SwapJournal::remove(entry)) << "removing from a missing journal is no failure";
}

TEST_F(SwapJournalTest, RemoveDropsEveryCopyAndOnlyEqualPaths) {
    Entry a{at("a.mkv"), at(".a.mkv.quorrin-original"), at("a.mkv"), 1};
    Entry b{at("b.avi"), at(".b.avi.quorrin-original"), at("b.mkv"), std::nullopt};
    SwapJournal::add(a);
    SwapJournal::add(b);
    SwapJournal::add(a);
    Entry aWithOtherSize = a;
    aWithOtherSize.finalSize = 99; // the same swap: equality is by the three paths
    SwapJournal::remove(aWithOtherSize);
    auto entries = SwapJournal::entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], b);
    // Equality ignores the size, so the comparison above would not notice a missing size coming
    // back as a number.
    EXPECT_FALSE(entries[0].finalSize);
}

TEST_F(SwapJournalTest, OlderJournalsWithoutSizeAndUnknownMembersDecode) {
    // The members stand in another order, finalSize is absent and "zusatz" is unknown; none of
    // this makes the entry undecodable.
    writeFile(SwapJournal::file(),
              R"([{"final":"/s/F.mkv","zusatz":[1,2],"backup":"/s/.F.mkv.quorrin-original",)"
              R"("original":"/s/F.mkv"}])");
    auto entries = SwapJournal::entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].original, "/s/F.mkv");
    EXPECT_EQ(entries[0].backup, "/s/.F.mkv.quorrin-original");
    EXPECT_FALSE(entries[0].finalSize);
}

TEST_F(SwapJournalTest, PathsThatAreNotUtf8SurviveExactly) {
    // The byte F6 followed by n is not valid UTF-8, which JSON text requires, hence the
    // originalHex member checked below. The escape ends before n because n is no hex digit; a
    // letter from a to f there would be taken into it.
    std::string latin1 = at("Sch\xf6n.mkv"); // a share with Latin-1 names
    Entry entry{latin1, at(".Sch\xf6n.mkv.quorrin-original"), latin1, 5};
    SwapJournal::add(entry);
    auto json = nlohmann::json::parse(readFile(SwapJournal::file())); // still valid JSON text
    EXPECT_TRUE(json[0].contains("originalHex"));
    auto entries = SwapJournal::entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].original, latin1);
    EXPECT_EQ(entries[0].backup, entry.backup);

    // Recovery finds the parked file under its real name.
    writeFile(entry.backup, "ORIGINAL");
    // No file lies at the final path, so recovery moves the backup to the original name. The
    // message carries the raw bytes too.
    auto messages = SwapJournal::recover();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Original wiederhergestellt: " + latin1);
    EXPECT_EQ(readFile(latin1), "ORIGINAL");
}

// A journal that cannot be used is never overwritten: its bytes stay under a new name.
struct BrokenJournal {
    const char* name;
    std::string content;
    // Entries that can still be decoded and move into the new journal. In oneBadEntryAmongGoodOnes
    // a and d survive, while b lacks final, c has text as its size and 7 is no object, which gives
    // 2.
    std::size_t entriesKept;
};

// WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test and must not get that base a second time.
class BrokenJournalTest : public SwapJournalTest, public ::testing::WithParamInterface<BrokenJournal> {};

TEST_P(BrokenJournalTest, IsSetAsideAndLoggedBeforeTheNextSave) {
    const auto& c = GetParam();
    writeFile(SwapJournal::file(), c.content);
    Entry added{at("n.mkv"), at(".n.mkv.quorrin-original"), at("n.mkv"), 7};
    SwapJournal::add(added);

    auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    // The old text stays whole, including the entries that were carried over, so those exist in
    // both files afterwards.
    EXPECT_EQ(readFile(paths_.dataFolder() / aside[0]), c.content);
    EXPECT_NE(logText().find(aside[0].string()), std::string::npos);

    auto entries = SwapJournal::entries();
    ASSERT_EQ(entries.size(), c.entriesKept + 1);
    EXPECT_EQ(entries.back(), added);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, BrokenJournalTest,
    ::testing::Values(BrokenJournal{"notJson", "[{\"original\": \"/s/a\", ", 0},
                      BrokenJournal{"notAnArray", R"({"original":"/s/a","backup":"/s/.a","final":"/s/a"})",
                                    0},
                      BrokenJournal{"empty", "", 0},
                      BrokenJournal{"oneBadEntryAmongGoodOnes",
                                    R"([{"original":"/s/a","backup":"/s/.a","final":"/s/a"},)"
                                    R"({"original":"/s/b","backup":"/s/.b"},)"
                                    R"({"original":"/s/c","backup":"/s/.c","final":"/s/c","finalSize":"x"},)"
                                    R"(7,)"
                                    R"({"original":"/s/d","backup":"/s/.d","final":"/s/d","finalSize":4}])",
                                    2}),
    [](const ::testing::TestParamInfo<BrokenJournal>& p) { return std::string(p.param.name); });

TEST_F(SwapJournalTest, AnUnreadableJournalIsMovedAsideWhole) {
    // The folder is moved aside with its content and a fresh journal takes its place. A plain I/O
    // error while reading is handled differently: it leaves the journal where it is, as the
    // ParkedOriginal tests show.
    fs::create_directories(SwapJournal::file() / "inhalt"); // reading it fails (EISDIR)
    Entry added{at("n.mkv"), at(".n.mkv.quorrin-original"), at("n.mkv"), 7};
    SwapJournal::add(added);
    auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::exists(paths_.dataFolder() / aside[0] / "inhalt"));
    EXPECT_EQ(SwapJournal::entries().size(), 1u);
}

TEST_F(SwapJournalTest, AddThrowsWhenTheEntryIsNotOnDiskAndLeavesTheJournalAsItWas) {
    Entry first{at("a.mkv"), at(".a.mkv.quorrin-original"), at("a.mkv"), 1};
    SwapJournal::add(first);
    std::string before = readFile(SwapJournal::file());

    // New bytes can fail to reach the disk at each of these steps. Each failure must reach the
    // caller as an exception, because a swap that went on without its entry could not be recovered
    // after a crash.
    for (auto op :
         {platform::fileops::Op::write, platform::fileops::Op::sync, platform::fileops::Op::close}) {
        // An empty error_code lets an operation proceed, so only the kind under test fails. op is
        // copied, which keeps the hook independent of the loop variable.
        platform::fileops::setFaultHook([op](platform::fileops::Op o, const fs::path&) {
            return o == op ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
        });
        Entry second{at("b.mkv"), at(".b.mkv.quorrin-original"), at("b.mkv"), 2};
        EXPECT_THROW(SwapJournal::add(second), fs::filesystem_error) << static_cast<int>(op);
        platform::fileops::clearFaultHook();
        EXPECT_EQ(readFile(SwapJournal::file()), before);
    }
    EXPECT_EQ(setAside().size(), 0u) << "no temporary file is left behind";
}

TEST_F(SwapJournalTest, AddThrowsWhenABrokenJournalCannotBeSetAside) {
    writeFile(SwapJournal::file(), "kaputt");
    // Setting aside is a move. If it fails, saving anyway would destroy the only copy of the
    // damaged journal, so add gives up and leaves the file alone.
    platform::fileops::setFaultHook([](platform::fileops::Op o, const fs::path&) {
        return o == platform::fileops::Op::move ? std::make_error_code(std::errc::io_error)
                                                : std::error_code();
    });
    EXPECT_THROW(SwapJournal::add(Entry{at("a"), at(".a.quorrin-original"), at("a"), 1}),
                 fs::filesystem_error);
    EXPECT_EQ(readFile(SwapJournal::file()), "kaputt");
}

TEST_F(SwapJournalTest, RemoveReportsAFailedSaveAndKeepsTheEntry) {
    Entry a{at("a.mkv"), at(".a.mkv.quorrin-original"), at("a.mkv"), 1};
    Entry b{at("b.mkv"), at(".b.mkv.quorrin-original"), at("b.mkv"), 1};
    SwapJournal::add(a);
    SwapJournal::add(b);
    platform::fileops::setFaultHook([](platform::fileops::Op o, const fs::path&) {
        return o == platform::fileops::Op::write ? std::make_error_code(std::errc::io_error)
                                                 : std::error_code();
    });
    // Unlike add, remove reports a failed save by its return value. The entry left behind is
    // settled later: once the parked file is gone, recovery drops it without a message, as in the
    // neverParked case.
    EXPECT_FALSE(SwapJournal::remove(a));
    platform::fileops::clearFaultHook();
    EXPECT_EQ(SwapJournal::entries().size(), 2u);
    EXPECT_NE(logText().find("Tauschprotokoll konnte nicht gespeichert werden"), std::string::npos);
}

TEST_F(SwapJournalTest, ConcurrentUpdatesInOneProcessLoseNothing) {
    constexpr int threads = 8;
    // Must be a multiple of 3, since the expected count uses perThread / 3. With 12, i = 0, 3, 6
    // and 9 are removed, so 8 remain per thread and 64 in all. With 13, five would be removed but
    // 13 / 3 is 4.
    constexpr int perThread = 12;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop changes it while the thread runs. The rest can be captured
        // by reference, as the threads are joined before the test ends.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                std::string name = "f" + std::to_string(t) + "-" + std::to_string(i);
                Entry e{at(name), at("." + name), at(name), i};
                // An update depends on what the file already holds. If two threads started from
                // the same state, the later save would wipe out the other's entry and the final
                // count would fall short.
                SwapJournal::add(e);
                if (i % 3 == 0) {
                    SwapJournal::remove(e);
                }
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(SwapJournal::entries().size(), static_cast<std::size_t>(threads * (perThread - perThread / 3)));
}

// One hand-written journal per recovery branch, over the files it finds on the share.
// In paths, {s} is the share's folder. A file's content "<dir>" makes a folder.
struct RecoveryCase {
    const char* name;
    std::string journal;
    std::map<std::string, std::string> before;
    // Compared exactly and in order. An empty list also demands an empty log.
    std::vector<std::string> messages;
    // No value means that nothing may exist under the name, not even a dangling symlink. Names
    // left out are not checked, such as the .quorrin-upload file in crashBeforeMovingIn.
    std::map<std::string, std::optional<std::string>> after;
    // Zero also requires that the journal file is gone; any other number requires that it is still
    // there.
    std::size_t entriesLeft;
    std::string removalFails = {};
};

// The closing brace is left off so that a case can either add finalSize or close the entry at
// once, like an older journal without sizes.
const std::string parkedSame =
    R"({"original":"{s}/Film.mkv","backup":"{s}/.Film.mkv.quorrin-original","final":"{s}/Film.mkv")";
// The names differ here, so the original's own name can be free while the final one is taken.
const std::string parkedAvi =
    R"({"original":"{s}/Film.avi","backup":"{s}/.Film.avi.quorrin-original","final":"{s}/Film.mkv")";

class RecoveryTest : public SwapJournalTest, public ::testing::WithParamInterface<RecoveryCase> {};

// While the parked file exists, the final path decides. A file of finalSize bytes, such as "NEW"
// with its 3, counts as the moved-in result, and the parked original is deleted; without a
// recorded size a non-empty regular file is enough. Otherwise, as with the 10 bytes of "OTHER
// FILE", the original goes back to its own name if that is free. If it is taken, both files stay
// and so does the entry.
TEST_P(RecoveryTest, SettlesOrKeepsTheSwap) {
    const auto& c = GetParam();
    const std::string s = share().string();
    fs::create_directories(share());
    for (const auto& [name, content] : c.before) {
        if (content == "<dir>") {
            fs::create_directories(share() / name);
        } else {
            writeFile(share() / name, content);
        }
    }
    if (!c.journal.empty()) {
        // The path is put into the JSON as plain text, so it must not contain characters that need
        // escaping there, such as a quote or a backslash.
        writeFile(SwapJournal::file(), replaceAll(c.journal, "{s}", s));
    }
    if (!c.removalFails.empty()) {
        fs::path failing = share() / c.removalFails;
        // failing is copied because its block ends before recover runs the hook. Paths are
        // compared as they are, so the name in the case must match the backup path in the journal.
        platform::fileops::setFaultHook([failing](platform::fileops::Op o, const fs::path& p) {
            return o == platform::fileops::Op::remove && p == failing
                       ? std::make_error_code(std::errc::io_error)
                       : std::error_code();
        });
    }

    auto messages = SwapJournal::recover();
    platform::fileops::clearFaultHook();

    std::vector<std::string> expected;
    for (const auto& m : c.messages) {
        expected.push_back(replaceAll(m, "{s}", s));
    }
    EXPECT_EQ(messages, expected);
    std::string log = logText();
    for (const auto& m : expected) {
        // The bracket before and the line break after show that the message fills the rest of its
        // log line.
        EXPECT_NE(log.find("] " + m + "\n"), std::string::npos) << m;
    }
    if (expected.empty()) {
        EXPECT_EQ(log, "");
    }
    for (const auto& [name, content] : c.after) {
        fs::path p = share() / name;
        if (!content) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << name;
        } else if (*content == "<dir>") {
            EXPECT_TRUE(fs::is_directory(p)) << name;
        } else {
            EXPECT_EQ(readFile(p), *content) << name;
        }
    }
    EXPECT_EQ(SwapJournal::entries().size(), c.entriesLeft);
    EXPECT_EQ(fs::exists(SwapJournal::file()), c.entriesLeft > 0);
}

// When the parked file is missing, its folder decides. If the folder holds other files, there is
// nothing left to settle and the entry is dropped without a message (neverParked,
// alreadyRenamedForDeletion). If it is missing or empty, the share may just not be mounted, so the
// entry is kept. In severalEntriesInFileOrder a is restored, b waits because its folder weg is
// missing, and c is completed, which leaves 1. A failed deletion of the parked original also keeps
// the entry, though the swap is reported as completed.
INSTANTIATE_TEST_SUITE_P(
    Branches, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"noJournal", "", {{"Film.mkv", "ORIG"}}, {}, {{"Film.mkv", "ORIG"}}, 0},
        RecoveryCase{"emptyJournal", "[]", {}, {}, {}, 0},
        RecoveryCase{"crashBeforeMovingIn",
                     "[" + parkedSame + R"(,"finalSize":3}])",
                     {{".Film.mkv.quorrin-original", "ORIG"}, {".Film.mkv.quorrin-upload", "NEW"}},
                     {"Original wiederhergestellt: {s}/Film.mkv"},
                     {{"Film.mkv", "ORIG"}, {".Film.mkv.quorrin-original", std::nullopt}},
                     0},
        RecoveryCase{"crashBeforeMovingInUnderAnotherName",
                     "[" + parkedAvi + "}]",
                     {{".Film.avi.quorrin-original", "ORIG"}},
                     {"Original wiederhergestellt: {s}/Film.avi"},
                     {{"Film.avi", "ORIG"}, {"Film.mkv", std::nullopt}},
                     0},
        RecoveryCase{"crashAfterMovingIn",
                     "[" + parkedSame + R"(,"finalSize":3}])",
                     {{".Film.mkv.quorrin-original", "ORIG"}, {"Film.mkv", "NEW"}},
                     {"Tausch abgeschlossen: {s}/Film.mkv"},
                     {{"Film.mkv", "NEW"}, {".Film.mkv.quorrin-original", std::nullopt}},
                     0},
        RecoveryCase{"crashAfterMovingInOlderJournal",
                     "[" + parkedAvi + "}]",
                     {{".Film.avi.quorrin-original", "ORIG"}, {"Film.mkv", "NEW"}},
                     {"Tausch abgeschlossen: {s}/Film.mkv"},
                     {{"Film.mkv", "NEW"}, {".Film.avi.quorrin-original", std::nullopt}},
                     0},
        // The name of the result held another file before the swap: not the file that was moved in.
        // The original goes back under its own name, which is free; the other file stays.
        RecoveryCase{"finalOfAnotherSizeRestoresTheOriginal",
                     "[" + parkedAvi + R"(,"finalSize":3}])",
                     {{".Film.avi.quorrin-original", "ORIG"}, {"Film.mkv", "OTHER FILE"}},
                     {"Original wiederhergestellt: {s}/Film.avi"},
                     {{"Film.mkv", "OTHER FILE"}, {"Film.avi", "ORIG"}, {".Film.avi.quorrin-original", std::nullopt}},
                     0},
        RecoveryCase{"emptyFinalWithoutSizeRestoresTheOriginal",
                     "[" + parkedAvi + "}]",
                     {{".Film.avi.quorrin-original", "ORIG"}, {"Film.mkv", ""}},
                     {"Original wiederhergestellt: {s}/Film.avi"},
                     {{"Film.mkv", ""}, {"Film.avi", "ORIG"}, {".Film.avi.quorrin-original", std::nullopt}},
                     0},
        RecoveryCase{"folderAtFinalRestoresTheOriginal",
                     "[" + parkedAvi + "}]",
                     {{".Film.avi.quorrin-original", "ORIG"}, {"Film.mkv", "<dir>"}},
                     {"Original wiederhergestellt: {s}/Film.avi"},
                     {{"Film.mkv", "<dir>"}, {"Film.avi", "ORIG"}},
                     0},
        // Under its own name lies a file that is not the expected result: both stay as they are.
        RecoveryCase{
            "unexpectedFileUnderTheOriginalsNameKeepsBoth",
            "[" + parkedSame + R"(,"finalSize":3}])",
            {{".Film.mkv.quorrin-original", "ORIG"}, {"Film.mkv", "OTHER FILE"}},
            {"Tausch nicht abgeschlossen: {s}/Film.mkv ist nicht die erwartete neue Datei, das Original "
             "bleibt unter {s}/.Film.mkv.quorrin-original erhalten"},
            {{"Film.mkv", "OTHER FILE"}, {".Film.mkv.quorrin-original", "ORIG"}},
            1},
        RecoveryCase{
            "unexpectedFileAtTheNewNameAndTheOriginalsNameTakenKeepsBoth",
            "[" + parkedAvi + R"(,"finalSize":3}])",
            {{".Film.avi.quorrin-original", "ORIG"}, {"Film.mkv", "OTHER FILE"}, {"Film.avi", "ELSE"}},
            {"Tausch nicht abgeschlossen: {s}/Film.mkv ist nicht die erwartete neue Datei, das Original "
             "bleibt unter {s}/.Film.avi.quorrin-original erhalten"},
            {{"Film.mkv", "OTHER FILE"}, {"Film.avi", "ELSE"}, {".Film.avi.quorrin-original", "ORIG"}},
            1},
        RecoveryCase{"deletionFailsKeepsTheEntry",
                     "[" + parkedSame + R"(,"finalSize":3}])",
                     {{".Film.mkv.quorrin-original", "ORIG"}, {"Film.mkv", "NEW"}},
                     {"Tausch abgeschlossen: {s}/Film.mkv"},
                     {{"Film.mkv", "NEW"}, {".Film.mkv.quorrin-original", "ORIG"}},
                     1,
                     ".Film.mkv.quorrin-original"},
        RecoveryCase{
            "neverParked", "[" + parkedSame + "}]", {{"Film.mkv", "ORIG"}}, {}, {{"Film.mkv", "ORIG"}}, 0},
        RecoveryCase{"alreadyRenamedForDeletion",
                     "[" + parkedAvi + "}]",
                     {{"Film (Original).avi", "ORIG"}, {"Film.mkv", "NEW"}},
                     {},
                     {{"Film (Original).avi", "ORIG"}, {"Film.mkv", "NEW"}},
                     0},
        RecoveryCase{"shareFolderMissing",
                     R"([{"original":"{s}/weg/F.mkv","backup":"{s}/weg/.F.mkv.quorrin-original",)"
                     R"("final":"{s}/weg/F.mkv"}])",
                     {},
                     {},
                     {},
                     1},
        // On Linux an unmounted share leaves its empty mount point behind.
        RecoveryCase{"shareNotMountedOverItsEmptyMountPoint",
                     R"([{"original":"{s}/nas/F.mkv","backup":"{s}/nas/.F.mkv.quorrin-original",)"
                     R"("final":"{s}/nas/F.mkv","finalSize":3}])",
                     {{"nas", "<dir>"}},
                     {},
                     {{"nas", "<dir>"}},
                     1},
        RecoveryCase{
            "restoringFailsWhenSomethingTookTheOriginalsPlace",
            "[" + parkedAvi + "}]",
            {{".Film.avi.quorrin-original", "ORIG"}, {"Film.avi", "SOMETHING ELSE"}},
            {"Original konnte nicht wiederhergestellt werden (Am Ziel liegt bereits eine Datei.), es liegt "
             "weiter unter: {s}/.Film.avi.quorrin-original"},
            {{"Film.avi", "SOMETHING ELSE"}, {".Film.avi.quorrin-original", "ORIG"}},
            1},
        RecoveryCase{
            "severalEntriesInFileOrder",
            R"([{"original":"{s}/a.mkv","backup":"{s}/.a.mkv.quorrin-original","final":"{s}/a.mkv"},)"
            R"({"original":"{s}/weg/b.mkv","backup":"{s}/weg/.b.mkv.quorrin-original","final":"{s}/b"},)"
            R"({"original":"{s}/c.mkv","backup":"{s}/.c.mkv.quorrin-original","final":"{s}/c.mkv"}])",
            {{".a.mkv.quorrin-original", "A"}, {".c.mkv.quorrin-original", "C"}, {"c.mkv", "NEWC"}},
            {"Original wiederhergestellt: {s}/a.mkv", "Tausch abgeschlossen: {s}/c.mkv"},
            {{"a.mkv", "A"}, {"c.mkv", "NEWC"}, {".c.mkv.quorrin-original", std::nullopt}},
            1}),
    [](const ::testing::TestParamInfo<RecoveryCase>& p) { return std::string(p.param.name); });

TEST_F(SwapJournalTest, RecoveryOfAnUndecodableJournalSetsItAsideAndSaysSo) {
    writeFile(SwapJournal::file(), "kaputt");
    auto messages = SwapJournal::recover();
    ASSERT_EQ(messages.size(), 1u);
    // Only the start is compared, because the rest depends on the name the file was given.
    EXPECT_NE(messages[0].find("Tauschprotokoll war nicht lesbar und wurde beiseitegelegt: "),
              std::string::npos);
    EXPECT_FALSE(fs::exists(SwapJournal::file()));
    ASSERT_EQ(setAside().size(), 1u);
    EXPECT_EQ(readFile(paths_.dataFolder() / setAside()[0]), "kaputt");
}

} // namespace

namespace {

// A swap stopped after parking: the original is only under its hidden name.
class ParkedOriginal : public SwapJournalTest {
protected:
    void SetUp() override {
        SwapJournalTest::SetUp();
        writeFile(share() / ".Film.avi.quorrin-original", "ORIG");
        SwapJournal::add(entry);
        journalBytes = readFile(SwapJournal::file());
    }
    void failReadingTheJournal() {
        // Only reading this one path fails. The path is worked out when the hook is set and stored
        // in it, so the hook does not call SwapJournal while it runs.
        platform::fileops::setFaultHook([journal = SwapJournal::file()](platform::fileops::Op o,
                                                                        const fs::path& p) {
            return o == platform::fileops::Op::read && p == journal ? std::make_error_code(std::errc::io_error)
                                                                    : std::error_code();
        });
    }
    // at() runs while the fixture is constructed, before SetUp, so root_ must have its value by
    // then. Nothing is created at Film.mkv, so recovery has to put the original back.
    Entry entry{at("Film.avi"), at(".Film.avi.quorrin-original"), at("Film.mkv"), 3};
    std::string journalBytes;
};

TEST_F(ParkedOriginal, AReadErrorTouchesNothingAndTheNextRecoveryRestoresTheOriginal) {
    failReadingTheJournal();
    // This call and the two after it meet the read error. None may take the journal for damaged or
    // empty: saving a new one in its place would drop the entry of an original that is still
    // parked.
    auto messages = SwapJournal::recover();
    EXPECT_THROW(SwapJournal::add(Entry{at("b.mkv"), at(".b.mkv.quorrin-original"), at("b.mkv"), 1}),
                 fs::filesystem_error);
    EXPECT_FALSE(SwapJournal::remove(entry));
    platform::fileops::clearFaultHook();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Tauschprotokoll konnte nicht gelesen werden (Ein- oder Ausgabefehler.), es bleibt "
                           "unverändert für den nächsten Versuch: " +
                               SwapJournal::file().string());
    EXPECT_NE(logText().find(messages[0]), std::string::npos);
    EXPECT_EQ(readFile(SwapJournal::file()), journalBytes);
    EXPECT_TRUE(setAside().empty());
    EXPECT_EQ(readFile(share() / ".Film.avi.quorrin-original"), "ORIG");

    EXPECT_EQ(SwapJournal::recover(), std::vector<std::string>{"Original wiederhergestellt: " + at("Film.avi")});
    EXPECT_EQ(readFile(share() / "Film.avi"), "ORIG");
    EXPECT_FALSE(fs::exists(SwapJournal::file()));
}

TEST_F(ParkedOriginal, ASetAsideJournalIsStillSettledAndThenRemoved) {
    fs::path aside = paths_.dataFolder() / "tauschvorgaenge.unlesbar.1.json";
    fs::rename(SwapJournal::file(), aside);
    // recover also reads journals that were set aside earlier. Their entries are settled like
    // others, and a file with nothing left in it is removed with a message of its own, after the
    // message for the entry.
    EXPECT_EQ(SwapJournal::recover(), (std::vector<std::string>{"Original wiederhergestellt: " + at("Film.avi"),
                                                                "Rest entfernt: " + aside.string()}));
    EXPECT_EQ(readFile(share() / "Film.avi"), "ORIG");
    EXPECT_TRUE(setAside().empty());
}

TEST_F(ParkedOriginal, ASetAsideJournalKeepsOnlyWhatNeverDecodes) {
    fs::path aside = paths_.dataFolder() / "tauschvorgaenge.unlesbar.1.json";
    fs::remove(SwapJournal::file());
    const std::string undecodable = R"({"original":"/s/b","backup":"/s/.b"})";
    // Taking off the first and last character removes the brackets, so [x] becomes x and can be
    // joined with the second object. This relies on the compact form, with nothing after the
    // closing bracket.
    writeFile(aside, "[" + journalBytes.substr(1, journalBytes.size() - 2) + "," + undecodable + "]");

    EXPECT_EQ(SwapJournal::recover(), std::vector<std::string>{"Original wiederhergestellt: " + at("Film.avi")});
    // Compared as JSON, since the file is rewritten: the settled entry is gone and the one without
    // final stays for good, which the second, silent recovery confirms.
    EXPECT_EQ(nlohmann::json::parse(readFile(aside)), nlohmann::json::parse("[" + undecodable + "]"));
    EXPECT_TRUE(SwapJournal::recover().empty());
    EXPECT_TRUE(fs::exists(aside));
}

TEST_F(SwapJournalTest, RecoveryRemovesTheTemporaryFilesOfSavesThatNeverFinished) {
    fs::create_directories(paths_.dataFolder());
    // The name is a dot, the target's name, a varying part and .tmp. Both the journal and a
    // set-aside journal count as targets.
    fs::path stale = paths_.dataFolder() / ".tauschvorgaenge.json.0c1d.tmp";
    fs::path staleAside = paths_.dataFolder() / ".tauschvorgaenge.unlesbar.2.json.77.tmp";
    // Has the same form but another target, so it is not this journal's to delete.
    fs::path other = paths_.dataFolder() / ".einstellungen.json.5.tmp";
    for (const auto& p : {stale, staleAside, other}) {
        writeFile(p, "[");
    }
    EXPECT_EQ(SwapJournal::recover(),
              (std::vector<std::string>{"Rest entfernt: " + stale.string(), "Rest entfernt: " + staleAside.string()}));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleAside));
    EXPECT_TRUE(fs::exists(other));
}

} // namespace
