// The application as a process: it starts, and a SIGTERM or SIGINT ends it cleanly without a question.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

class AppProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(AppProcessTest, ASignalEndsTheApplicationWithoutAsking) {
    testsupport::TempDir home;
    const std::filesystem::path runtime = home / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.path().string(),
                                    "XDG_RUNTIME_DIR=" + runtime.string(), "PATH=/usr/bin:/bin",
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_STATE_HOME=" + (home / "state").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string()};
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = QUORRIN_APP;
    std::vector<char*> argv = {program.data(), nullptr};

    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    // Up once it has registered as a running instance; the signal is read once the event loop runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const std::filesystem::path instances = runtime / "Quorrin";
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < limit) {
        std::error_code ec;
        up = std::filesystem::exists(instances, ec) && !std::filesystem::is_empty(instances, ec);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(up); // the signal handlers are in place before the instance registers

    ASSERT_EQ(::kill(pid, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, AppProcessTest, ::testing::Values(SIGTERM, SIGINT));

} // namespace
