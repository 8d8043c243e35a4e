/*
 * Runs the real application as a child process for tests, and provides what such a test needs
 * around it: private folders, a free port, a small HTTP client, polling and a look at leftover
 * child processes. LaunchFolders creates the folders and describes them as environment variables,
 * which LaunchedApp passes to the child. A background task waits for the exit, and its future
 * tells terminate(), output() and the destructor whether the app still runs.
 */
#include "tests/app/LaunchedApp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace apptest {

// Folders that already exist are accepted, so a second launch can use the same root and find the
// first one's files; a folder that cannot be created throws. The runtime folder is narrowed to its
// owner, as the XDG rules demand of XDG_RUNTIME_DIR.
LaunchFolders::LaunchFolders(const fs::path& root) : paths(platform::AppPaths::under(root)) {
    for (const auto& dir : {paths.home, paths.dataHome, paths.configHome, paths.cacheHome, paths.stateHome,
                            paths.runtimeDir, paths.tempDir, paths.videosDir}) {
        fs::create_directories(dir);
    }
    ::chmod(paths.runtimeDir.c_str(), 0700);
}

// Points the home, XDG and temporary folders below the test's root. Qt's "offscreen" platform lets
// the app run without a display server.
std::vector<std::pair<std::string, std::string>> LaunchFolders::environment() const {
    return {
        {"HOME", paths.home.string()},
        {"XDG_CONFIG_HOME", paths.configHome.string()},
        {"XDG_DATA_HOME", paths.dataHome.string()},
        {"XDG_CACHE_HOME", paths.cacheHome.string()},
        {"XDG_STATE_HOME", paths.stateHome.string()},
        {"XDG_RUNTIME_DIR", paths.runtimeDir.string()},
        {"TMPDIR", paths.tempDir.string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        // No desktop around it: every bus service is silently absent.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (paths.runtimeDir / "no-bus").string()},
    };
}

LaunchedApp::LaunchedApp(const LaunchFolders& folders, std::vector<std::string> arguments) {
    platform::ChildProcess::Options options;
    options.executable = QUORRIN_APP_PATH;
    options.arguments = std::move(arguments);
    options.environment = folders.environment();
    // Both streams go into one text, in the order their chunks arrive. The callback holds this
    // object's address, so the object must stay where it is while the child runs.
    auto collect = [this](std::string_view chunk) { output_.append(chunk); };
    options.onStdout = collect;
    options.onStderr = collect;
    child_ = std::make_unique<platform::ChildProcess>(std::move(options));
    platform::ChildProcess* child = child_.get();
    // std::launch::async forces a thread of its own; a deferred wait would start only when asked
    // and never report "ready" to the wait_for() checks. The lambda uses the plain pointer, so
    // child_ has to outlive this task.
    exited_ = std::async(std::launch::async, [child] { return child->wait(); });
}

LaunchedApp::~LaunchedApp() {
    // The future is no longer valid once terminate() has fetched the exit code, and then nothing
    // is left to stop. Otherwise the app is killed and the wait finished before the members go,
    // because the background task still uses child_.
    if (exited_.valid() && exited_.wait_for(0s) != std::future_status::ready) {
        ::kill(child_->pid(), SIGKILL);
        exited_.wait();
    }
}

std::optional<int> LaunchedApp::terminate(std::chrono::milliseconds grace) {
    ::kill(child_->pid(), SIGTERM);
    // On a timeout the app keeps running and the future stays valid, so the destructor can still
    // kill it.
    if (exited_.wait_for(grace) != std::future_status::ready) {
        return std::nullopt;
    }
    // get() empties the future, so terminate() must not be called again after it has returned a
    // result.
    return exited_.get();
}

std::string LaunchedApp::output() {
    // While the app runs, the callbacks may be appending to output_, so the text is handed out
    // only after the exit has been seen.
    if (exited_.valid() && exited_.wait_for(0s) != std::future_status::ready) {
        return "(still running)";
    }
    return output_;
}

// The condition is tested before the clock, so it runs at least once even with a limit of zero,
// and once more after the last sleep. The call can therefore exceed the limit by one pause of 200
// ms plus the time done() takes.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose an unused port, which getsockname() then reads back. The
    // socket is closed afterwards so that the app can bind the port itself. A failure at any step
    // yields 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Gives nothing when the connection fails or the reply is no complete HTTP/1.1 head; an error
// status such as 404 is still an answer.
std::optional<HttpAnswer> httpGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Ten seconds apply to each single send or receive, not to the whole exchange.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" makes the server end the stream after its answer, so the loop below
        // can read to the end without looking at a length header.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // Without MSG_NOSIGNAL a connection closed by the server would raise SIGPIPE and end the
        // test program.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[16384];
            ssize_t got = 0;
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                response.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(fd);
    const auto headEnd = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) {
        return std::nullopt;
    }
    HttpAnswer answer;
    // "HTTP/1.1 " is 9 characters long, so parsing starts at the status: "HTTP/1.1 200 OK" gives
    // 200. The body begins after the 4 characters of the blank line.
    answer.status = std::atoi(response.c_str() + 9);
    answer.body = response.substr(headEnd + 4);
    return answer;
}

std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    std::error_code ec;
    // With the error code, a "/proc" that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Process folders have purely numeric names; entries such as "self" or "meminfo" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
        const auto close = line.rfind(')');
        // A process can vanish between the listing and the read, which leaves the line empty and
        // ends up here.
        if (close == std::string::npos) {
            continue;
        }
        // Skips the parenthesis and the blank after it. "42 (a) b) S 17 1" leaves "S 17 1": state
        // S, parent 17.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        // Zombies have already exited and merely wait to be collected, so they do not count as
        // running.
        if (parent == self && state != 'Z') {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// Orphaned descendants are then handed to this process instead of init, so childrenOfThisProcess()
// also finds helpers that outlived the app. It has to be called before their parent exits.
void becomeSubreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

} // namespace apptest
