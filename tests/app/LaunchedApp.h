#pragma once

#include "platform/AppPaths.h"
#include "platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The built application started as a child process under the offscreen platform, with a home, XDG
// folders and a session bus address of its own, so that nothing of the user's is read or written.
namespace apptest {

// A folder of its own for one launch: home, XDG folders, runtime folder (mode 0700), temporary folder.
struct LaunchFolders {
    explicit LaunchFolders(const std::filesystem::path& root);
    std::vector<std::pair<std::string, std::string>> environment() const;
    platform::AppPaths paths;
};

class LaunchedApp {
public:
    LaunchedApp(const LaunchFolders& folders, std::vector<std::string> arguments);
    // A still running application is killed.
    ~LaunchedApp();

    pid_t pid() const { return child_->pid(); }
    // Sends SIGTERM and waits up to `grace` for the exit; the exit status, or none when it did not end.
    std::optional<int> terminate(std::chrono::milliseconds grace);
    // The application's output so far is not kept apart: both streams, after it ended.
    std::string output();

private:
    std::unique_ptr<platform::ChildProcess> child_;
    std::future<int> exited_;
    std::string output_;
};

// Polls `done` every 200 ms until it holds or `limit` has passed; whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(300));

// A TCP port that nothing listened on a moment ago.
int freePort();

// A GET on 127.0.0.1; the status code and the body, or none without an answer.
struct HttpAnswer {
    int status = 0;
    std::string body;
};
std::optional<HttpAnswer> httpGet(int port, const std::string& path);

// The processes whose parent is this test process (orphans come here: the test is a subreaper).
std::vector<pid_t> childrenOfThisProcess();
// Makes orphaned grandchildren come to this process instead of init.
void becomeSubreaper();

} // namespace apptest
