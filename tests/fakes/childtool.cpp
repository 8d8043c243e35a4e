// A child process for the runner's tests. Its arguments are a small program, run in order:
//   out TEXT / err TEXT     write TEXT to standard output / error
//   spam-out N / spam-err N write N bytes of a counting pattern
//   args REST...            write each remaining argument on a line of its own, and stop reading ops
//   env NAME                write the variable's value, or "<unset>", and a line feed
//   stdin                   read standard input to its end and write how many bytes came (a line)
//   pgid                    write "own" when it leads its own process group, else "shared" (a line)
//   sigpipe                 write "default" or "ignored" (a line): the SIGPIPE disposition it inherited
//   ignore-term             ignore SIGTERM from now on
//   hang                    block until a signal ends it
//   exit N                  exit with status N
//   signal N                end itself with signal N
// Without exit or signal it ends with status 0.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            std::exit(70);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const std::string& text) {
    writeAll(fd, text.data(), text.size());
}

void spam(int fd, long long count) {
    char block[8192];
    long long written = 0;
    while (written < count) {
        std::size_t n = static_cast<std::size_t>(std::min<long long>(sizeof block, count - written));
        for (std::size_t i = 0; i < n; ++i) {
            block[i] = static_cast<char>('a' + (written + static_cast<long long>(i)) % 26);
        }
        writeAll(fd, block, n);
        written += static_cast<long long>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string op = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "childtool: %s needs an argument\n", op.c_str());
                std::exit(64);
            }
            return argv[++i];
        };
        if (op == "out") {
            writeText(1, next());
        } else if (op == "err") {
            writeText(2, next());
        } else if (op == "spam-out") {
            spam(1, std::atoll(next().c_str()));
        } else if (op == "spam-err") {
            spam(2, std::atoll(next().c_str()));
        } else if (op == "args") {
            for (++i; i < argc; ++i) {
                writeText(1, std::string(argv[i]) + "\n");
            }
        } else if (op == "env") {
            const char* value = std::getenv(next().c_str());
            writeText(1, std::string(value ? value : "<unset>") + "\n");
        } else if (op == "stdin") {
            char buffer[4096];
            long long total = 0;
            ssize_t n;
            while ((n = ::read(0, buffer, sizeof buffer)) > 0) {
                total += n;
            }
            writeText(1, std::to_string(total) + "\n");
        } else if (op == "pgid") {
            writeText(1, ::getpgrp() == ::getpid() ? "own\n" : "shared\n");
        } else if (op == "sigpipe") {
            struct sigaction current {};
            ::sigaction(SIGPIPE, nullptr, &current);
            writeText(1, current.sa_handler == SIG_IGN ? "ignored\n" : "default\n");
        } else if (op == "ignore-term") {
            ::signal(SIGTERM, SIG_IGN);
        } else if (op == "hang") {
            // A safety net only: a test that fails to end us must not leave us behind for ever.
            ::alarm(120);
            for (;;) {
                ::pause();
            }
        } else if (op == "exit") {
            return std::atoi(next().c_str());
        } else if (op == "signal") {
            int sig = std::atoi(next().c_str());
            ::signal(sig, SIG_DFL);
            ::raise(sig);
            return 99;
        } else {
            std::fprintf(stderr, "childtool: unknown op %s\n", op.c_str());
            return 64;
        }
    }
    return 0;
}
