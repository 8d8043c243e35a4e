/*
 * Replaces a video inside its own folder through a helper process that is killed before its first
 * file operation, then before its second, and so on until a run completes. Each round starts with
 * prepare() and replace(); SwapJournal::recover() then settles the journal in the test process,
 * scan() clears leftovers and expectSettled() judges the disk. That order matters, because
 * expectSettled() expects an empty journal and no hidden names. A second test kills the recovery
 * as well and lets another one finish its work. Original and result are told apart by their
 * contents.
 */
#include "engine/publish/LocalReplace.h"

#include "engine/publish/SwapJournal.h"
#include "engine/tools/Prober.h"
#include "platform/ChildProcess.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const std::string originalBytes = "ORIGINAL VIDEO";
const std::string resultBytes = "NEW";

// With equal source and target names the result takes over the original's path, and only the
// content tells which of the two stands there. `name` ends up in the test's name, for which
// GoogleTest takes only letters, digits and underscores.
struct Names {
    const char* name;
    const char* source;
    const char* target;
    bool plainRenames = false; // no renameat2 flags: every move a hard link and an unlink
};

class LocalReplaceKills : public testsupport::IsolatedPathsTest, public ::testing::WithParamInterface<Names> {
protected:
    fs::path folder() const { return root_ / "Filme"; }
    fs::path source() const { return folder() / GetParam().source; }
    fs::path target() const { return folder() / GetParam().target; }
    fs::path result() const { return folder() / ".Film.quorrin-tmp.1a2b3c4d.mkv"; }
    fs::path clash() const { return folder() / "Film (Quorrin).mkv"; }

    // The trash is emptied too: expectSettled() accepts one trashed original at most, and those of
    // earlier rounds would add up.
    void prepare() {
        fs::remove_all(folder());
        fs::remove_all(paths_.dataHome / "Trash");
        writeFile(source(), originalBytes);
        writeFile(result(), resultBytes);
    }

    // Exit status of the helper, which kills itself before its `killAt`-th file operation.
    int run(const std::vector<std::string>& arguments) {
        platform::ChildProcess::Options options;
        options.executable = testsupport::fakesDir() / "local_replace_crasher";
        options.arguments = arguments;
        auto done = platform::ChildProcess::run(std::move(options));
        // A death by signal arrives as 128 plus the signal's number, so the intended kill is 128 +
        // 9 = 137. Any status but this and 0 is a failure of the helper itself and is reported
        // with its stderr.
        EXPECT_TRUE(done.status == 0 || done.status == 128 + SIGKILL) << done.stderrBytes;
        return done.status;
    }
    std::string mode(const char* name) const { return std::string(name) + (GetParam().plainRenames ? "-plain" : ""); }
    int replace(long killAt) {
        return run({mode("replace"), root_.path().string(), std::to_string(killAt), source().string(),
                    result().string(), target().string(), clash().string()});
    }
    // The helper gets the root but no video paths here, so recovery has to work from what the
    // killed run left on disk.
    int recover(long killAt) { return run({mode("recover"), root_.path().string(), std::to_string(killAt)}); }

    std::string contentOrNothing(const fs::path& file) const {
        // A missing file reads as empty text, which equals neither constant, so callers can
        // compare without checking for existence first.
        return fs::is_regular_file(file) ? readFile(file) : std::string();
    }

    // The original as the trash holds it, recorded under its own path.
    bool originalInTrash() const {
        fs::path files = paths_.dataHome / "Trash" / "files";
        std::error_code ec;
        // With the error code a trash that does not exist yet yields no items instead of throwing,
        // and the answer is false.
        for (const auto& item : fs::directory_iterator(files, ec)) {
            if (readFile(item.path()) != originalBytes) {
                continue;
            }
            fs::path info = paths_.dataHome / "Trash" / "info" / (item.path().filename().string() + ".trashinfo");
            return readFile(info).find("Path=" + platform::trash::encodePath(source().string()) + "\n") !=
                   std::string::npos;
        }
        return false;
    }

    // At any moment, also right after a kill: the video is visible in its folder.
    void expectVisible() const {
        // The result's bytes count at the source as well, because source and target may be the
        // same path.
        bool atSource = contentOrNothing(source()) == originalBytes || contentOrNothing(source()) == resultBytes;
        bool atTarget = contentOrNothing(target()) == resultBytes;
        EXPECT_TRUE(atSource || atTarget);
    }

    // After recovery and the next scan's removal of leftovers: the original is in its place, or the
    // result is at the target and the original in the trash, once; nothing hidden stays behind, and
    // every info file of the trash is whole and has its item.
    void expectSettled() const {
        EXPECT_TRUE(SwapJournal::entries().empty());
        int trashedOriginals = 0;
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(paths_.dataHome / "Trash" / "files", ec)) {
            trashedOriginals += readFile(item.path()) == originalBytes ? 1 : 0;
        }
        EXPECT_LE(trashedOriginals, 1);
        for (const auto& info : fs::directory_iterator(paths_.dataHome / "Trash" / "info", ec)) {
            std::string name = info.path().filename().string();
            if (name.ends_with(".trashinfo")) {
                EXPECT_NE(readFile(info.path()), "") << name;
                // ".trashinfo" has 10 characters: "Film.mkv.trashinfo" has 18, and its first 8
                // give the item's name, "Film.mkv".
                EXPECT_TRUE(fs::exists(paths_.dataHome / "Trash" / "files" / name.substr(0, name.size() - 10))) << name;
            }
        }
        bool originalInPlace = contentOrNothing(source()) == originalBytes;
        // A result at the target is not enough: the original must also be in the trash, or the
        // video the user had would be lost.
        bool replaced = contentOrNothing(target()) == resultBytes && originalInTrash();
        EXPECT_TRUE(originalInPlace || replaced);
        for (const auto& entry : fs::directory_iterator(folder())) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
    }

    void scan() const {
        Prober::removeLeftovers(folder());
        if (auto trash = platform::trash::existingLocationFor(folder())) {
            platform::trash::removeInfoWithoutItem(*trash);
        }
    }
};

TEST_P(LocalReplaceKills, AKillAtAnyStepLeavesTheVideoVisibleAndRecoveryNeverLosesIt) {
    int kills = 0;
    bool completed = false;
    // The first run that exits with 0 had fewer operations than `killAt`, so every step before it
    // has been hit: with 12 operations, runs 1 to 12 die and run 13 completes. The limit of 100
    // ends the loop if no run ever completes, and the check of `completed` then fails.
    for (long killAt = 1; killAt < 100 && !completed; ++killAt) {
        SCOPED_TRACE("killed before file operation " + std::to_string(killAt));
        prepare();
        completed = replace(killAt) == 0;
        kills += completed ? 0 : 1;
        if (!GetParam().plainRenames) { // without an exchange the original is for a moment only under its hidden name
            expectVisible();
        }
        SwapJournal::recover();
        expectVisible();
        scan();
        expectSettled();
        if (completed) {
            EXPECT_EQ(readFile(target()), resultBytes);
            EXPECT_TRUE(originalInTrash());
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(kills, 5) << "journal, renames, sync and trash were each interrupted";
}

TEST_P(LocalReplaceKills, AKillOfTheRecoveryItselfLosesNothing) {
    int interruptedRecoveries = 0;
    for (long killAt = 1; killAt < 100; ++killAt) {
        prepare();
        // A trial run that shows whether this kill point matters: a completed run ends the test,
        // and a kill that left no journal entry gives recovery nothing to be interrupted in.
        if (replace(killAt) == 0) {
            break;
        }
        if (SwapJournal::entries().empty()) {
            continue;
        }
        for (long recoveryKill = 1; recoveryKill < 100; ++recoveryKill) {
            SCOPED_TRACE("replace killed before operation " + std::to_string(killAt) + ", recovery before " +
                         std::to_string(recoveryKill));
            // The interrupted state is built anew for each recovery kill, since the previous
            // recovery has already changed the files.
            prepare();
            ASSERT_NE(replace(killAt), 0);
            bool recoveryCompleted = recover(recoveryKill) == 0;
            if (!GetParam().plainRenames) {
                expectVisible();
            }
            SwapJournal::recover();
            expectVisible();
            scan();
            expectSettled();
            if (recoveryCompleted) {
                break;
            }
            // Reached only when the recovery was killed, as a completed one leaves the loop above.
            ++interruptedRecoveries;
        }
    }
    EXPECT_GE(interruptedRecoveries, 3);
}

INSTANTIATE_TEST_SUITE_P(Names, LocalReplaceKills,
                         ::testing::Values(Names{"sameName", "Film.mkv", "Film.mkv"},
                                           Names{"otherContainer", "Film.avi", "Film.mkv"},
                                           Names{"sameNamePlainRenames", "Film.mkv", "Film.mkv", true},
                                           Names{"otherContainerPlainRenames", "Film.avi", "Film.mkv", true}),
                         [](const ::testing::TestParamInfo<Names>& p) { return std::string(p.param.name); });

} // namespace
