#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

// One child process, run without a shell: standard input from /dev/null, standard output and
// standard error each through a pipe of its own, in a process group of its own. Every signal
// goes through a pidfd, so a recycled process id is never hit.
//
// The thread that calls wait() drains both pipes and watches the child in one poll loop, so a
// child that fills one pipe while the other stays silent never blocks. suspend(), resume() and
// terminate() may be called from any thread at any time; they only send signals and never block.
class ChildProcess {
public:
    // Receives output as it arrives, on the thread in wait(). The chunks are raw bytes, cut anywhere.
    using ChunkHandler = std::function<void(std::string_view chunk)>;

    struct Options {
        std::filesystem::path executable; // run as it is: no search path
        std::vector<std::string> arguments;
        // Added to the inherited environment; a name that is already there gets the new value.
        std::vector<std::pair<std::string, std::string>> environment;
        // Without a handler an output is collected whole (see takeStdout()/takeStderr()).
        ChunkHandler onStdout;
        ChunkHandler onStderr;
        // How long terminate() waits after SIGTERM before it sends SIGKILL.
        std::chrono::milliseconds killGrace{5000};
    };

    struct Result {
        int status = 0; // the exit code, or 128 + the signal that ended the child
        std::string stdoutBytes;
        std::string stderrBytes;
    };

    // Launches the child. Throws std::system_error with the errno of the failure (ENOENT, EACCES,
    // ...) when it cannot be launched; nothing is left running then.
    explicit ChildProcess(Options options);
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Returns when the child has ended and both outputs have reached their end (or, after a
    // terminate() whose grace period ran out, as soon as the child has ended). The result is the
    // exit code, or 128 + signal for a child ended by a signal, so a killed child never reads as
    // a success. A stop request on `stop` calls terminate(); when it was requested already, the
    // child is terminated at once. Call it once, from one thread.
    int wait(std::stop_token stop = {});

    void suspend(); // SIGSTOP
    void resume();  // SIGCONT
    // SIGCONT (a stopped child would not act on SIGTERM), SIGTERM, and SIGKILL once the grace
    // period has passed while wait() runs.
    void terminate();

    pid_t pid() const { return pid_; }

    // What was collected from an output without a handler. After wait().
    std::string takeStdout() { return std::move(out_.collected); }
    std::string takeStderr() { return std::move(err_.collected); }

    // Launches, waits, and hands back the status and both outputs (those without a handler).
    static Result run(Options options, std::stop_token stop = {});

    // Kills every child of this process that is still running. For quitting: no child outlives
    // the application.
    static void killAll();

private:
    struct Stream {
        int fd = -1;
        ChunkHandler handler;
        std::string collected;
    };

    void signal(int sig) const;
    void readFrom(Stream& stream);
    void reap(bool block);

    Options options_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int wakeFd_ = -1; // an eventfd that terminate() uses to wake the poll loop
    Stream out_;
    Stream err_;
    bool reaped_ = false;
    int status_ = -1;
    std::atomic<bool> terminateRequested_{false};
};

} // namespace platform
