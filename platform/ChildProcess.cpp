#include "platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Every live child, so that killAll() can reach them at quit.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<ChildProcess*>& registry() {
    static std::vector<ChildProcess*> children;
    return children;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The inherited environment with the extra variables set over it.
std::vector<std::string> environmentFor(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced =
            std::any_of(extra.begin(), extra.end(), [&](const auto& e) { return e.first == name; });
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : extra) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// glibc 2.36's <sys/pidfd.h> lacks extern "C", so its wrappers cannot be linked from C++.
int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int pidfdSendSignal(int pidfd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Everything the launched child needs, prepared by the parent: between vfork and exec the child
// shares the parent's memory and makes only raw system calls (no allocation, no locks, nothing a
// sanitizer intercepts).
struct LaunchPlan {
    const char* executable = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int outFd = -1;
    int errFd = -1;
    pid_t parent = 0;
    std::uint64_t handledSignals = 0; // bit n-1: signal n has a handler or is ignored in the parent
    int errorFd = -1;                 // close-on-exec: the child writes its errno here when it cannot exec
};

// The kernel's struct sigaction, for rt_sigaction.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

[[noreturn]] __attribute__((no_sanitize("address", "thread", "undefined"))) void launchChild(LaunchPlan* plan) {
    // The child dies with the application, however the application ends: after a crash no ffmpeg
    // writes on. Its parent is the launching thread, which never ends while its ChildProcess lives.
    // The exits below end the whole process, not only this thread: under ThreadSanitizer vfork is a
    // fork whose child runs a thread of the sanitizer's own.
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::syscall(SYS_getppid) != plan->parent) {
        ::syscall(SYS_exit_group, 127); // the application ended before the request took hold
    }
    // Own process group: a Ctrl+C in the terminal reaches the application, which decides.
    ::syscall(SYS_setpgid, 0, 0);
    // Handlers and ignored signals (SIGPIPE) go back to their defaults before anything is unblocked.
    KernelSigaction defaults{SIG_DFL, 0, nullptr, 0};
    for (int sig = 1; sig <= 64; ++sig) {
        if ((plan->handledSignals & (std::uint64_t{1} << (sig - 1))) != 0) {
            ::syscall(SYS_rt_sigaction, sig, &defaults, nullptr, sizeof(std::uint64_t));
        }
    }
    long devNull = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY, 0);
    if (devNull < 0 || ::syscall(SYS_dup3, devNull, 0, 0) < 0 || ::syscall(SYS_dup3, plan->outFd, 1, 0) < 0 ||
        ::syscall(SYS_dup3, plan->errFd, 2, 0) < 0) {
        int error = EMFILE;
        ::syscall(SYS_write, plan->errorFd, &error, sizeof error);
        ::syscall(SYS_exit_group, 127);
    }
    std::uint64_t noSignals = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &noSignals, nullptr, sizeof noSignals);
    long rc = ::syscall(SYS_execve, plan->executable, plan->argv, plan->envp);
    int error = rc < 0 && errno != 0 ? errno : ENOEXEC;
    ::syscall(SYS_write, plan->errorFd, &error, sizeof error);
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// The signals whose disposition the child must reset: every one with a handler or ignored.
std::uint64_t signalsWithHandlers() {
    std::uint64_t handled = 0;
    for (int sig = 1; sig <= 64 && sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sig != SIGKILL && sig != SIGSTOP && ::sigaction(sig, nullptr, &current) == 0 &&
            current.sa_handler != SIG_DFL) {
            handled |= std::uint64_t{1} << (sig - 1);
        }
    }
    return handled;
}

// Launches through vfork (posix_spawn cannot ask for the parent-death signal): the calling thread
// waits until the child has exec'd or failed. Returns the child's pid, or throws the error that kept
// it from exec'ing (the failed child is reaped). The child never returns into this function.
pid_t launch(LaunchPlan& plan) {
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        throwErrno(errno, "pipe2");
    }
    plan.errorFd = errorPipe[1];
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // No handler of the parent may run in the child while it shares the parent's memory.
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::vfork();
    if (pid == 0) {
        launchChild(&plan);
    }
    int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        throwErrno(forkError, "vfork");
    }
    int execError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errorPipe[0], &execError, sizeof execError); // end of file: the exec happened
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        ::waitpid(pid, nullptr, 0);
        throwErrno(execError, plan.executable);
    }
    return pid;
}

// Owns the parts of a launch until they are handed over, so that every failure path cleans up.
struct SpawnParts {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int wakeFd = -1;

    ~SpawnParts() {
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &wakeFd}) {
            closeFd(*fd);
        }
    }
};

} // namespace

ChildProcess::ChildProcess(Options options) : options_(std::move(options)) {
    const std::string executable = options_.executable.string();
    SpawnParts parts;
    // O_CLOEXEC: a child launched by another thread at the same moment must not inherit our pipe
    // ends, or our reader would wait for that unrelated child to end before it sees end-of-file.
    if (::pipe2(parts.outPipe, O_CLOEXEC) != 0 || ::pipe2(parts.errPipe, O_CLOEXEC) != 0) {
        throwErrno(errno, "pipe2");
    }
    parts.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (parts.wakeFd < 0) {
        throwErrno(errno, "eventfd");
    }

    std::vector<std::string> argvTexts;
    argvTexts.reserve(options_.arguments.size() + 1);
    argvTexts.push_back(executable);
    argvTexts.insert(argvTexts.end(), options_.arguments.begin(), options_.arguments.end());
    std::vector<std::string> envTexts = environmentFor(options_.environment);
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    LaunchPlan plan;
    plan.executable = executable.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.outFd = parts.outPipe[1];
    plan.errFd = parts.errPipe[1];
    plan.parent = ::getpid();
    plan.handledSignals = signalsWithHandlers();
    pid_ = launch(plan); // the pipes' writing ends are closed by `parts` on a failure
    closeFd(parts.outPipe[1]);
    closeFd(parts.errPipe[1]);

    // Nobody else reaps our children, so the pid cannot have been recycled yet.
    pidfd_ = pidfdOpen(pid_);
    if (pidfd_ < 0) {
        int error = errno;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throwErrno(error, "pidfd_open");
    }

    wakeFd_ = std::exchange(parts.wakeFd, -1);
    out_.fd = parts.outPipe[0];
    err_.fd = parts.errPipe[0];
    parts.outPipe[0] = parts.errPipe[0] = -1;
    for (int fd : {out_.fd, err_.fd}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); // our ends only; the child's stay blocking
    }
    out_.handler = std::move(options_.onStdout);
    err_.handler = std::move(options_.onStderr);

    std::scoped_lock lock(registryMutex());
    registry().push_back(this);
}

ChildProcess::~ChildProcess() {
    {
        std::scoped_lock lock(registryMutex());
        auto& children = registry();
        children.erase(std::remove(children.begin(), children.end(), this), children.end());
    }
    if (!reaped_) {
        signal(SIGKILL);
        reap(true);
    }
    closeFd(out_.fd);
    closeFd(err_.fd);
    closeFd(pidfd_);
    closeFd(wakeFd_);
}

void ChildProcess::signal(int sig) const {
    // After the child has ended this fails with ESRCH, which is what we want.
    pidfdSendSignal(pidfd_, sig);
}

void ChildProcess::suspend() {
    signal(SIGSTOP);
}

void ChildProcess::resume() {
    signal(SIGCONT);
}

void ChildProcess::terminate() {
    terminateRequested_.store(true);
    signal(SIGCONT);
    signal(SIGTERM);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void ChildProcess::killAll() {
    std::scoped_lock lock(registryMutex());
    for (ChildProcess* child : registry()) {
        child->signal(SIGKILL);
    }
}

void ChildProcess::readFrom(Stream& stream) {
    char buffer[64 * 1024];
    ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
    if (n > 0) {
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        if (stream.handler) {
            stream.handler(chunk);
        } else {
            stream.collected.append(chunk);
        }
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    closeFd(stream.fd); // end of the output (or an error that no retry mends)
}

void ChildProcess::reap(bool block) {
    for (;;) {
        siginfo_t info{};
        int rc = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | (block ? 0 : WNOHANG));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc < 0) {
            // Cannot happen for our own unreaped child; count it as ended so nothing waits forever.
            reaped_ = true;
            status_ = 128 + SIGKILL;
            return;
        }
        if (info.si_pid == 0) {
            return; // still running
        }
        reaped_ = true;
        status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        return;
    }
}

int ChildProcess::wait(std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    std::stop_callback onStop(stop, [this] { terminate(); });
    std::optional<Clock::time_point> killAt;
    bool killSent = false;

    for (;;) {
        if (terminateRequested_.load() && !killAt) {
            killAt = Clock::now() + options_.killGrace;
        }
        if (!reaped_ && killAt && !killSent && Clock::now() >= *killAt) {
            signal(SIGKILL);
            killSent = true;
        }
        if (reaped_ && out_.fd < 0 && err_.fd < 0) {
            break;
        }
        // Something the child started may hold the pipes open after the child has gone; once a
        // termination has run out of patience, the child's end is enough.
        if (reaped_ && killAt && Clock::now() >= *killAt) {
            break;
        }

        pollfd fds[4];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, pidIndex = -1;
        fds[count] = {wakeFd_, POLLIN, 0};
        int wakeIndex = static_cast<int>(count++);
        if (out_.fd >= 0) {
            fds[count] = {out_.fd, POLLIN, 0};
            outIndex = static_cast<int>(count++);
        }
        if (err_.fd >= 0) {
            fds[count] = {err_.fd, POLLIN, 0};
            errIndex = static_cast<int>(count++);
        }
        if (!reaped_) {
            fds[count] = {pidfd_, POLLIN, 0};
            pidIndex = static_cast<int>(count++);
        }

        int timeout = -1;
        if (killAt && !(killSent && !reaped_)) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*killAt - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "poll");
        }
        if (fds[wakeIndex].revents != 0) {
            std::uint64_t value = 0;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
        }
        if (outIndex >= 0 && fds[outIndex].revents != 0) {
            readFrom(out_);
        }
        if (errIndex >= 0 && fds[errIndex].revents != 0) {
            readFrom(err_);
        }
        if (pidIndex >= 0 && fds[pidIndex].revents != 0) {
            reap(false);
        }
    }
    closeFd(out_.fd);
    closeFd(err_.fd);
    return status_;
}

ChildProcess::Result ChildProcess::run(Options options, std::stop_token stop) {
    ChildProcess child(std::move(options));
    Result result;
    result.status = child.wait(std::move(stop));
    result.stdoutBytes = child.takeStdout();
    result.stderrBytes = child.takeStderr();
    return result;
}

} // namespace platform
