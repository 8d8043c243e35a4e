/*
 * Checks that replacing an original with its uploaded result survives being cut off at any file
 * operation. A helper process performs the swap and is killed before a chosen step;
 * SwapJournal::recover then works from the journal left on disk, and expectSettled verifies that
 * the original or the new file stands with nothing hidden. Helper and test share one journal under
 * the isolated root, so each share is settled before the next swap begins. A last test has three
 * processes write that journal at once.
 */
#include "engine/publish/SwapJournal.h"
#include "platform/ChildProcess.h"
#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Runs a step in a process of its own, since a SIGKILL in the middle of a swap would otherwise end
// the test itself. The first argument selects swap, recover or add.
platform::ChildProcess::Result helper(std::vector<std::string> arguments) {
    platform::ChildProcess::Options options;
    options.executable = testsupport::fakesDir() / "interrupted_swap";
    options.arguments = std::move(arguments);
    return platform::ChildProcess::run(std::move(options));
}

struct SwapCase {
    const char* name;
    std::string source;
    std::string final;
    bool linkMoves; // a file system without RENAME_NOREPLACE: every move is link + unlink
};

// Found by GoogleTest through the namespace of SwapCase; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const SwapCase& c, std::ostream* out) {
    *out << c.name;
}

class InterruptedSwap : public testsupport::IsolatedPathsTest, public ::testing::WithParamInterface<SwapCase> {
protected:
    void TearDown() override {
        // The hook captures local variables of a test by reference. It has to go even if that test
        // ended early, and before the base class cleans up.
        fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }

    std::vector<std::string> withMoves(std::vector<std::string> arguments) const {
        // A fault hook in this process does not reach the helper, so the wish for link and unlink
        // travels as a trailing argument.
        if (GetParam().linkMoves) {
            arguments.push_back("linkmoves");
        }
        return arguments;
    }

    struct Share {
        fs::path folder, source, upload, final;
    };

    // A fresh share with the original and the uploaded result, and the swap killed before its
    // `killAt`-th file operation. Returns whether the swap ran to its end.
    bool crashedSwap(const std::string& label, int killAt, Share& share) {
        const auto& c = GetParam();
        share.folder = root_ / label;
        share.source = share.folder / c.source;
        share.upload = share.folder / ".Film.mkv.quorrin-upload";
        share.final = share.folder / c.final;
        writeFile(share.source, original);
        writeFile(share.upload, replacement);
        auto result = helper(withMoves({"swap", root_.path().string(), share.source.string(),
                                        share.upload.string(), share.final.string(), std::to_string(killAt)}));
        if (result.status != 0) {
            // A nonzero status has to be the kill that was asked for, reported as 128 + 9 = 137.
            // Any other value means the helper failed by itself.
            EXPECT_EQ(result.status, 128 + SIGKILL) << result.stderrBytes;
        }
        return result.status == 0;
    }

    // After a complete recovery: the original or the new file is in place, nothing is hidden and
    // nothing is lost.
    void expectSettled(const Share& share) {
        EXPECT_TRUE(SwapJournal::entries().empty());
        EXPECT_FALSE(fs::exists(SwapJournal::file()));
        // The content decides, not the name: when source and final are both Film.mkv, the file
        // exists after either outcome.
        bool completed = fs::exists(share.final) && readFile(share.final) == replacement;
        if (completed) {
            // The original may survive under its visible name; it is never still hidden.
            fs::path renamed =
                share.folder / (share.source.stem().string() + " (Original)" + share.source.extension().string());
            if (fs::exists(renamed)) {
                EXPECT_EQ(readFile(renamed), original);
            }
            if (share.source != share.final) {
                EXPECT_FALSE(fs::exists(share.source));
            }
        } else {
            EXPECT_EQ(readFile(share.source), original) << "the original is back in its place";
            EXPECT_EQ(readFile(share.upload), replacement) << "the new file is still there to try again";
        }
        for (const auto& e : fs::directory_iterator(share.folder)) {
            EXPECT_EQ(e.path().string().find(".quorrin-original"), std::string::npos) << e.path();
        }
    }

    const std::string original = "ORIGINAL VIDEO";
    const std::string replacement = "NEW";
};

// Kills the swap before each of its file operations in turn (journal reads and writes, fsyncs,
// renames, between link and unlink, the deletion), recovers, and checks that the original or the new
// file is in place.
TEST_P(InterruptedSwap, RecoveryRestoresOrCompletesItAfterAKillAtEveryStep) {
    int completedAt = 0;
    // Ends with the first swap that outlives its kill point, meaning killAt lies beyond the last
    // operation. The limit of 200 stops a swap that never finishes, and completedAt then stays 0
    // and fails below.
    for (int killAt = 1; killAt < 200 && completedAt == 0; ++killAt) {
        SCOPED_TRACE("killed before operation " + std::to_string(killAt));
        Share share;
        if (crashedSwap("share" + std::to_string(killAt), killAt, share)) {
            completedAt = killAt;
        }
        // Also runs after a completed swap, where it has to leave the result alone.
        SwapJournal::recover();
        expectSettled(share);
    }
    EXPECT_GT(completedAt, 8) << "the swap has more steps than were interrupted";
}

// The recovery itself is killed, or one of its file operations fails, at each of its steps; the
// recovery after it still leaves nothing hidden and nothing lost.
TEST_P(InterruptedSwap, ARecoveryKilledOrFailingAtEveryStepIsFinishedByTheNext) {
    int recoveryKills = 0;
    int recoveryFaults = 0;
    bool swapCompleted = false;
    for (int killAt = 1; killAt < 200 && !swapCompleted; ++killAt) {
        bool recoveryCompleted = false;
        for (int stepOfRecovery = 1; stepOfRecovery < 100 && !recoveryCompleted; ++stepOfRecovery) {
            const std::string label = std::to_string(killAt) + "-" + std::to_string(stepOfRecovery);
            SCOPED_TRACE("swap killed before operation " + std::to_string(killAt) + ", recovery before " +
                         std::to_string(stepOfRecovery));
            Share share;
            swapCompleted = crashedSwap("k" + label, killAt, share);
            // No journal means the kill came before anything was recorded or the swap had
            // finished, so one round is enough for this kill point.
            if (!fs::exists(SwapJournal::file())) {
                recoveryCompleted = true; // nothing recorded: the recovery has nothing to do
            } else {
                auto result =
                    helper(withMoves({"recover", root_.path().string(), std::to_string(stepOfRecovery)}));
                recoveryCompleted = result.status == 0;
                recoveryKills += recoveryCompleted ? 0 : 1;
            }
            // This recovery is not interrupted and has to finish what the killed one left. It also
            // empties the journal before the second share uses it.
            SwapJournal::recover();
            expectSettled(share);

            Share failing;
            crashedSwap("f" + label, killAt, failing);
            int operations = 0;
            bool failed = false;
            const bool linkMoves = GetParam().linkMoves;
            fileops::setFaultHook([&](fileops::Op op, const fs::path&) {
                // Fails exactly one operation, the one with this number, and lets later ones
                // through. The count comes before the link case, so a rename can be the failing
                // step too. The invalid_argument below is what a file system without
                // RENAME_NOREPLACE answers, and an empty code lets the operation proceed.
                if (++operations == stepOfRecovery) {
                    failed = true;
                    return std::make_error_code(std::errc::io_error);
                }
                if (op == fileops::Op::renameNoReplace && linkMoves) {
                    return std::make_error_code(std::errc::invalid_argument);
                }
                return std::error_code();
            });
            SwapJournal::recover();
            fileops::clearFaultHook();
            recoveryFaults += failed ? 1 : 0;
            SwapJournal::recover();
            expectSettled(failing);
            // Further rounds would mostly repeat the same failure, so the first bad combination
            // ends the test.
            if (HasFailure()) {
                return;
            }
        }
    }
    EXPECT_GT(recoveryKills, 8);
    EXPECT_GT(recoveryFaults, 8);
}

// Crosses equal and different names with both ways of moving. GoogleTest builds test names from
// the label, so it has to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Names, InterruptedSwap,
                         ::testing::Values(SwapCase{"sameName", "Film.mkv", "Film.mkv", false},
                                           SwapCase{"otherContainer", "Film.avi", "Film.mkv", false},
                                           SwapCase{"sameNameByLink", "Film.mkv", "Film.mkv", true},
                                           SwapCase{"otherContainerByLink", "Film.avi", "Film.mkv", true}),
                         [](const ::testing::TestParamInfo<SwapCase>& p) { return std::string(p.param.name); });

class TwoInstances : public testsupport::IsolatedPathsTest {};

TEST_F(TwoInstances, NeverLoseEachOthersEntries) {
    constexpr int perProcess = 40;
    // All three are started before the first wait, so their additions overlap. If one process
    // wrote back a journal it had read before another's addition, that entry would vanish and the
    // total would fall short of 3 x 40 = 120.
    std::vector<std::unique_ptr<platform::ChildProcess>> children;
    for (const char* prefix : {"a", "b", "c"}) {
        platform::ChildProcess::Options options;
        options.executable = testsupport::fakesDir() / "interrupted_swap";
        options.arguments = {"add", root_.path().string(), prefix, std::to_string(perProcess)};
        children.push_back(std::make_unique<platform::ChildProcess>(std::move(options)));
    }
    for (auto& child : children) {
        EXPECT_EQ(child->wait(), 0) << child->takeStderr();
    }
    EXPECT_EQ(SwapJournal::entries().size(), 3u * perProcess);
}

} // namespace
