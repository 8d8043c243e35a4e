#include "engine/publish/SwapJournal.h"
#include "platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

platform::ChildProcess::Result helper(std::vector<std::string> arguments) {
    platform::ChildProcess::Options options;
    options.executable = testsupport::fakesDir() / "interrupted_swap";
    options.arguments = std::move(arguments);
    return platform::ChildProcess::run(std::move(options));
}

struct SwapNames {
    const char* name;
    std::string source;
    std::string final;
};

class InterruptedSwap : public testsupport::IsolatedPathsTest,
                        public ::testing::WithParamInterface<SwapNames> {};

// Kills the swap before each of its file operations in turn (journal writes, fsyncs, renames,
// the deletion), recovers, and checks that the original or the new file is in place.
TEST_P(InterruptedSwap, RecoveryRestoresOrCompletesItAfterAKillAtEveryStep) {
    const auto& names = GetParam();
    const std::string original = "ORIGINAL VIDEO";
    const std::string replacement = "NEW";
    int completedAt = 0;

    for (int killAt = 1; killAt < 100 && completedAt == 0; ++killAt) {
        SCOPED_TRACE("killed before operation " + std::to_string(killAt));
        fs::path share = root_ / ("share" + std::to_string(killAt));
        fs::path source = share / names.source;
        fs::path upload = share / ".Film.mkv.quorrin-upload";
        fs::path final = share / names.final;
        writeFile(source, original);
        writeFile(upload, replacement);

        auto result = helper({"swap", root_.path().string(), source.string(), upload.string(), final.string(),
                              std::to_string(killAt)});
        if (result.status == 0) {
            completedAt = killAt;
        } else {
            ASSERT_EQ(result.status, 128 + SIGKILL) << result.stderrBytes;
        }

        SwapJournal::recover();

        EXPECT_TRUE(SwapJournal::entries().empty());
        EXPECT_FALSE(fs::exists(SwapJournal::file()));
        bool completed = fs::exists(final) && readFile(final) == replacement;
        if (completed) {
            // The original may survive under its visible name; it is never still hidden.
            fs::path renamed = share / (source.stem().string() + " (Original)" + source.extension().string());
            if (fs::exists(renamed)) {
                EXPECT_EQ(readFile(renamed), original);
            }
            if (source != final) {
                EXPECT_FALSE(fs::exists(source));
            }
        } else {
            EXPECT_EQ(readFile(source), original) << "the original is back in its place";
            EXPECT_EQ(readFile(upload), replacement) << "the new file is still there to try again";
        }
        for (const auto& e : fs::directory_iterator(share)) {
            EXPECT_EQ(e.path().string().find(".quorrin-original"), std::string::npos) << e.path();
        }
    }
    EXPECT_GT(completedAt, 8) << "the swap has more steps than were interrupted";
}

INSTANTIATE_TEST_SUITE_P(Names, InterruptedSwap,
                         ::testing::Values(SwapNames{"sameName", "Film.mkv", "Film.mkv"},
                                           SwapNames{"otherContainer", "Film.avi", "Film.mkv"}),
                         [](const ::testing::TestParamInfo<SwapNames>& p) {
                             return std::string(p.param.name);
                         });

class TwoInstances : public testsupport::IsolatedPathsTest {};

TEST_F(TwoInstances, NeverLoseEachOthersEntries) {
    constexpr int perProcess = 40;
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
