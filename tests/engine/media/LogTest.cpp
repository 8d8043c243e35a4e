/*
 * Writes entries through the static log calls and compares the bytes that reach the file. Entries
 * are queued, so each test that reads the file back calls flush first, and the isolated paths from
 * the fixture decide where that file lies. The single-entry tests fix the stamp, the line feed and
 * the handling of a missing or blocked folder. The two load tests then write from several threads
 * and several processes and hand the text to expectWholeLines, which relies on numbered entries to
 * spot torn, lost or reordered ones.
 */
#include "engine/media/Log.h"

#include "platform/IsoTime.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. spawnLogWriter reads the list to build the child's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

class LogTest : public testsupport::IsolatedPathsTest {
protected:
    fs::path logFile() const { return paths_.logFile(); }
};

// Group 1 is the message. The dot stops at a line feed, so this fits one line as returned by
// lines(), not a whole file.
const std::regex stampedLine(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] (.*)$)");

// A final line feed adds no empty element: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST_F(LogTest, FirstEntryCreatesFolderAndFileWithJustThatEntry) {
    ASSERT_FALSE(fs::exists(logFile().parent_path()));
    // The stamps hold whole seconds, so all three may be equal; the comparisons below therefore
    // allow equality.
    const auto before = platform::iso8601(std::chrono::system_clock::now());
    Log::write("Konvertierung gestartet: 3 Dateien");
    Log::flush();
    const auto after = platform::iso8601(std::chrono::system_clock::now());

    const std::string text = readFile(logFile());
    std::smatch m;
    // The pattern must cover the entire file, so a second entry or a missing line feed fails. It
    // has to stop the test here because m[1] is read below.
    ASSERT_TRUE(
        std::regex_match(text, m, std::regex(R"(^\[([^\]]+)\] Konvertierung gestartet: 3 Dateien\n$)")))
        << text;
    // The stamp is the moment of the call (same-width ISO texts order like times).
    EXPECT_LE(before, m[1].str());
    EXPECT_LE(m[1].str(), after);
}

TEST_F(LogTest, EntryForms) {
    struct Case {
        std::string name;
        std::string message;
        std::string expectedTail; // everything after "[stamp] "
    };
    // One line feed is added to the message whatever it ends with, so "Start: x\n" is followed by
    // two. Inner line breaks stay as they are, and just the first line of such an entry has a
    // stamp.
    const Case cases[] = {
        {"empty message", "", "\n"},
        {"several lines", "Fehler (a.mkv):\nZeile 1\nZeile 2", "Fehler (a.mkv):\nZeile 1\nZeile 2\n"},
        {"ends with a line feed", "Start: x\n", "Start: x\n\n"},
        {"umlauts", "Rest entfernt: Übersicht.mkv", "Rest entfernt: Übersicht.mkv\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(logFile());
        Log::write(c.message);
        Log::flush();
        const std::string text = readFile(logFile());
        // The prefix is 1 bracket + 20 characters of stamp + 1 bracket + 1 space = 23. A shorter
        // text would make substr(23) throw.
        ASSERT_GE(text.size(), 23u);
        EXPECT_TRUE(
            std::regex_match(text.substr(0, 23), std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] )")))
            << text;
        EXPECT_EQ(text.substr(23), c.expectedTail);
    }
}

TEST_F(LogTest, AppendsAfterTheLastByteWithoutASeparator) {
    writeFile(logFile(), "old entry without line feed");
    Log::write("neu");
    Log::flush();
    const std::string text = readFile(logFile());
    ASSERT_TRUE(text.starts_with("old entry without line feed["));
    EXPECT_TRUE(text.ends_with("] neu\n"));
}

TEST_F(LogTest, UrlCreatesTheFolderButNoFile) {
    const fs::path url = Log::url();
    EXPECT_EQ(url, logFile());
    EXPECT_TRUE(fs::is_directory(url.parent_path()));
    EXPECT_FALSE(fs::exists(url));
}

TEST_F(LogTest, FolderRemovedWhileRunningIsMadeAgain) {
    Log::write("eins");
    Log::flush();
    // The first entry must be on disk by now. If it were still queued, it could land in the new
    // file and make two lines.
    fs::remove_all(logFile().parent_path());
    Log::write("zwei");
    Log::flush();
    const auto got = lines(readFile(logFile()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].ends_with("] zwei"));
}

TEST_F(LogTest, UnwritableLocationLosesTheEntryQuietly) {
    // With an ordinary file holding the folder's name, the folder cannot be created; the write
    // must neither throw nor replace that file.
    writeFile(paths_.stateHome / "Quorrin", "a file where the folder belongs");
    EXPECT_NO_THROW(Log::write("verloren"));
    Log::flush();
    EXPECT_TRUE(fs::is_regular_file(paths_.stateHome / "Quorrin"));
}

// Each writer numbers its entries; every line must come back whole, and each writer's in order.
void expectWholeLines(const std::string& text, const std::map<std::string, int>& expectedCounts,
                      std::size_t payloadSize) {
    // Holds the number expected next for each writer; a tag seen for the first time starts at 0.
    std::map<std::string, int> next;
    const std::regex body(R"(^(\S+) (\d+) (x*)$)");
    for (const std::string& line : lines(text)) {
        std::smatch stamp, parts;
        ASSERT_TRUE(std::regex_match(line, stamp, stampedLine)) << line.substr(0, 80);
        const std::string rest = stamp[1].str();
        ASSERT_TRUE(std::regex_match(rest, parts, body)) << rest.substr(0, 80);
        EXPECT_EQ(parts[3].length(), static_cast<long>(payloadSize));
        const std::string tag = parts[1].str();
        EXPECT_EQ(std::stoi(parts[2].str()), next[tag]) << tag;
        // Continuing from the number just read reports a gap once: 0, 1, 3, 4 fails at 3 but not
        // at 4.
        next[tag] = std::stoi(parts[2].str()) + 1;
    }
    // Ends as last number + 1 for each writer, so a missing tail, a silent writer or an unknown
    // tag shows up here.
    EXPECT_EQ(next, expectedCounts);
}

TEST_F(LogTest, ConcurrentThreadsLeaveEveryLineWhole) {
    constexpr int threads = 6, perThread = 300;
    constexpr std::size_t payload = 500;
    std::vector<std::thread> writers;
    std::map<std::string, int> expected;
    for (int t = 0; t < threads; ++t) {
        const std::string tag = "t" + std::to_string(t);
        expected[tag] = perThread;
        writers.emplace_back([tag] {
            for (int i = 0; i < perThread; ++i) {
                Log::write(tag + " " + std::to_string(i) + " " + std::string(payload, 'x'));
            }
        });
    }
    for (auto& w : writers)
        w.join();
    Log::flush();
    expectWholeLines(readFile(logFile()), expected, payload);
}

pid_t spawnLogWriter(const std::string& tag, int count, std::size_t payload, const fs::path& stateHome) {
    const std::string program = (testsupport::fakesDir() / "log_writer").string();
    std::vector<std::string> args{program, tag, std::to_string(count), std::to_string(payload)};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The inherited value is left out so that the one appended below is the sole entry of that
        // name.
        if (!std::string_view(*e).starts_with("XDG_STATE_HOME="))
            env.emplace_back(*e);
    }
    env.push_back("XDG_STATE_HOME=" + stateHome.string());
    // These pointers borrow from args and env, so neither vector may change from here until the
    // spawn. Both arrays need a closing null.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // A failure comes back as the return value. On success the caller owns the child and has to
    // wait for it.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// Two processes and this one append to the same file; the processes exit without flushing, so
// this also shows that entries still queued at exit reach the file.
TEST_F(LogTest, SeveralProcessesLeaveEveryLineWhole) {
    constexpr int perWriter = 2000;
    constexpr std::size_t payload = 3000;
    const pid_t a = spawnLogWriter("procA", perWriter, payload, paths_.stateHome);
    const pid_t b = spawnLogWriter("procB", perWriter, payload, paths_.stateHome);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Writing starts before either child is waited for, so the three writers can overlap, each
    // with about 6 MB.
    for (int i = 0; i < perWriter; ++i) {
        Log::write("self " + std::to_string(i) + " " + std::string(payload, 'x'));
    }
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    Log::flush();
    expectWholeLines(readFile(logFile()), {{"procA", perWriter}, {"procB", perWriter}, {"self", perWriter}},
                     payload);
}

} // namespace
