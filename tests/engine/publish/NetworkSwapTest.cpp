/*
 * Publishes a finished result to a temporary folder that stands in for a network share, and checks
 * that a failure, a stop or a kill at any tried point does not lose the original. The way through
 * the code is Publishing::upload() to a hidden name, then NetworkSwap::swap(), which parks the
 * original, moves the upload in and gets rid of the parked file, with SwapJournal recording what
 * recovery must settle. Failures come from a fault hook in the file operations, kills from a
 * helper process started by runCrasher(). The last tests cover output folders: a folder in use
 * stays, and empty ones are removed upwards only as far as jobs made them.
 */
#include "engine/publish/NetworkSwap.h"
#include "engine/tools/Cancellation.h"

#include "engine/publish/Publishing.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/ToolError.h"
#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <atomic>
#include <thread>
#include <chrono>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; runCrasher() builds the helper's environment from
// it.
extern char** environ;

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The two contents differ in text and length, 20 and 19 bytes, so a read shows which file stands
// at a name.
const std::string originalBytes = "the user's only copy";
const std::string resultBytes = "the verified result";

// A share with an original, and a finished result in a local work folder.
class NetworkSwapTest : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override {
        IsolatedPathsTest::SetUp();
        // Resolves links in the temporary folder's path, so that comparisons of whole paths and of
        // error texts use one spelling.
        share = fs::canonical(shareDir_.path());
        writeFile(root_ / "work" / "Film.mkv", resultBytes);
        result = root_ / "work" / "Film.mkv";
    }
    // The hook belongs to the file operations, not to the fixture, and would stay set for later
    // tests. One test's hook also refers to local variables that are gone by now, so it has to be
    // cleared before any further file operation calls it.
    void TearDown() override {
        fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }

    fs::path placeOriginal(const std::string& name) {
        writeFile(share / name, originalBytes);
        return share / name;
    }

    // Upload and swap as the conversion job does; the text of the error, empty on success.
    std::string publish(const fs::path& source, const fs::path& final) {
        try {
            Publishing::upload(result, upload(), static_cast<std::int64_t>(resultBytes.size()));
            NetworkSwap::swap(source, upload(), final, static_cast<std::int64_t>(resultBytes.size()));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // The rules recognise the upload by the end of this name, and the kill test accepts that
    // ending as the only hidden leftover.
    fs::path upload() const { return share / ".Film.1234ABCD.quorrin-upload"; }

    // Fails the listed operations, each on the paths that its predicate accepts.
    using Rule = std::pair<fileops::Op, std::function<bool(const fs::path&)>>;
    static void failOn(std::vector<Rule> rules) {
        // The rules are captured by value because the hook outlives this call. The first rule that
        // fits gives permission_denied, which appears in the expected texts as "Keine
        // Berechtigung."; an empty code lets the operation go ahead.
        fileops::setFaultHook([rules](fileops::Op op, const fs::path& path) {
            for (const auto& [failing, matches] : rules) {
                if (op == failing && matches(path)) {
                    return std::make_error_code(std::errc::permission_denied);
                }
            }
            return std::error_code{};
        });
    }

    std::vector<std::string> namesOnShare() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(share)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted for comparison. Hidden
        // names are included, which is how a forgotten upload or parked original would show up.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Owns the folder and deletes it at the end; `share` is its resolved path. Tests may remove
    // and re-create the folder at that path between rounds.
    testsupport::TempDir shareDir_;
    fs::path share;
    fs::path result;
};

// Compares the file name alone, whatever the folder: "Film.mkv" fits the local result as well as
// the final file on the share.
auto named(std::string name) {
    return [name](const fs::path& p) { return p.filename() == name; };
}
auto endsWith(std::string tail) {
    return [tail](const fs::path& p) { return p.filename().string().ends_with(tail); };
}

TEST_F(NetworkSwapTest, CompleteSwapLeavesOnlyTheNewFile) {
    fs::path source = placeOriginal("Film.avi");
    EXPECT_EQ(publish(source, share / "Film.mkv"), "");
    // The source was "Film.avi", so the single name left proves that the original, its parked name
    // and the upload are all gone.
    EXPECT_EQ(namesOnShare(), std::vector<std::string>{"Film.mkv"});
    EXPECT_EQ(readFile(share / "Film.mkv"), resultBytes);
    EXPECT_TRUE(SwapJournal::entries().empty());
    // A journal without entries leaves no file behind.
    EXPECT_FALSE(fs::exists(SwapJournal::file()));
}

TEST_F(NetworkSwapTest, EachFailingStepKeepsTheOriginalSafe) {
    struct Case {
        const char* name;
        std::vector<Rule> rules;
        std::string error;                   // beginning of the thrown text; empty: no error
        std::vector<std::string> afterwards; // names on the share (upload file left out)
        std::size_t journalEntries;
    };
    // The hidden name the original is parked under during the swap: a dot, its full name, then the
    // suffix.
    const std::string parked = ".Film.avi.quorrin-original";
    const std::vector<std::string> untouched = {"Film.avi"};
    // A move is matched by the name it starts from: "Film.avi" when parking, the upload's name
    // when moving in, the parked name when moving back or renaming to "(Original)". The same rule
    // on the parked name therefore hits the way back in one case and the later renaming in
    // another, depending on whether moving in succeeded. The copy is matched by the local result's
    // name, as the upload is called differently.
    const Case cases[] = {
        {"copy to the share fails",
         {{fileops::Op::copy, named("Film.mkv")}},
         "Hochladen fehlgeschlagen: Keine Berechtigung.",
         untouched,
         0},
        {"upload cannot be synced",
         {{fileops::Op::sync, endsWith(".quorrin-upload")}},
         "Hochladen fehlgeschlagen: Keine Berechtigung.",
         untouched,
         0},
        {"closing the upload fails",
         {{fileops::Op::close, endsWith(".quorrin-upload")}},
         "Hochladen fehlgeschlagen: Keine Berechtigung.",
         untouched,
         0},
        {"journal cannot be saved",
         {{fileops::Op::write, endsWith(".json")}},
         "Original konnte nicht umbenannt werden: Das Tauschprotokoll lässt sich nicht speichern",
         untouched,
         0},
        {"parking fails",
         {{fileops::Op::move, named("Film.avi")}},
         "Original konnte nicht umbenannt werden: Keine Berechtigung.",
         untouched,
         0},
        {"moving in fails",
         {{fileops::Op::move, endsWith(".quorrin-upload")}},
         "Neue Datei konnte nicht übernommen werden – Original ist wiederhergestellt: Keine Berechtigung.",
         untouched,
         0},
        {"moving in and moving back fail",
         {{fileops::Op::move, endsWith(".quorrin-upload")}, {fileops::Op::move, named(parked)}},
         "Neue Datei konnte nicht übernommen werden: Keine Berechtigung. Das Original liegt noch unter „" +
             (fs::path("SHARE") / parked).string(),
         {parked},
         1},
        {"deleting the renamed original fails",
         {{fileops::Op::remove, named("Film (Original).avi")}},
         "",
         {"Film (Original).avi", "Film.mkv"},
         0},
        {"renaming and deleting the parked original fail",
         {{fileops::Op::move, named(parked)}, {fileops::Op::remove, named(parked)}},
         "",
         {parked, "Film.mkv"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path source = placeOriginal("Film.avi");
        failOn(c.rules);
        std::string error = publish(source, share / "Film.mkv");
        // The hook goes before the checks, so that the recovery further down works on a share that
        // no longer refuses anything.
        fileops::clearFaultHook();

        std::string expectedError = c.error;
        // The table writes SHARE, 5 characters, where the real path of the share belongs:
        // "SHARE/.Film.avi.quorrin-original" becomes the parked file's full path.
        if (auto at = expectedError.find("SHARE"); at != std::string::npos) {
            expectedError.replace(at, 5, share.string());
        }
        EXPECT_EQ(error.substr(0, expectedError.size()), expectedError) << error;
        std::vector<std::string> names = namesOnShare();
        // Uploads are left out because a swap that failed after the upload may leave one behind;
        // the table is about the original and the result.
        std::erase_if(names, [](const std::string& n) { return n.ends_with(".quorrin-upload"); });
        EXPECT_EQ(names, c.afterwards);
        EXPECT_EQ(SwapJournal::entries().size(), c.journalEntries);
        if (c.afterwards == untouched) {
            EXPECT_EQ(readFile(source), originalBytes);
        }

        // Whatever is still recorded, recovery settles it without losing anything.
        SwapJournal::recover();
        EXPECT_TRUE(SwapJournal::entries().empty());
        bool originalVisible = fs::exists(source) || fs::exists(share / "Film (Original).avi");
        bool resultInPlace = fs::exists(share / "Film.mkv") && readFile(share / "Film.mkv") == resultBytes;
        EXPECT_TRUE(originalVisible || resultInPlace);
        // Holds even for the two cases that end with the original parked and one journal entry:
        // recovery has to bring the file out of its hidden name.
        EXPECT_FALSE(fs::exists(share / parked));

        // Starts the next case on an empty share. A "Film (Original).avi" left by one case would
        // otherwise count as a taken name in the next and change how the swap ends.
        fs::remove_all(share);
        fs::create_directories(share);
    }
}

TEST_F(NetworkSwapTest, ShortUploadIsRemovedAndTheOriginalUntouched) {
    fs::path source = placeOriginal("Film.avi");
    // The share acknowledges the close but holds only part of the file.
    fileops::setFaultHook([](fileops::Op op, const fs::path& path) {
        // The hook cuts the upload to 3 bytes and still reports no error, so only a comparison of
        // sizes can notice the loss: the message reads "3 von 19 Bytes".
        if (op == fileops::Op::close && path.filename().string().ends_with(".quorrin-upload")) {
            fs::resize_file(path, 3);
        }
        return std::error_code{};
    });
    EXPECT_EQ(publish(source, share / "Film.mkv"),
              "Hochladen unvollständig (3 von " + std::to_string(resultBytes.size()) + " Bytes).");
    EXPECT_EQ(namesOnShare(), std::vector<std::string>{"Film.avi"});
    EXPECT_EQ(readFile(source), originalBytes);
}

// The share here is slow the way a hook makes it: the copy's second chunk waits until the stop has
// been requested. The copy must then end before its next chunk, not run on to the end.
TEST_F(NetworkSwapTest, AStopDuringALargeUploadEndsItBetweenChunksAndRemovesThePartialUpload) {
    fs::path source = placeOriginal("Film.avi");
    // 48 << 20 is 50,331,648 bytes; six chunks make 8 MiB each.
    const std::int64_t large = 48 << 20; // six chunks
    // Grows the small result to that size with zero bytes, since only the number of chunks matters
    // here.
    fs::resize_file(result, static_cast<std::uintmax_t>(large));
    std::stop_source stopper;
    std::atomic<int> chunks{0};
    std::atomic<bool> waiting{false};
    // Runs on the uploader's thread while the test's own thread reads `waiting`, hence the
    // atomics.
    fileops::setFaultHook([&](fileops::Op op, const fs::path& path) {
        // The order of the conditions matters: `chunks` grows only for writes to the upload, so
        // journal or other writes are not counted. The second chunk is held here, goes through
        // once the stop is requested, and a third would raise the count to 3.
        if (op == fileops::Op::write && path == upload() && ++chunks == 2) {
            waiting = true;
            auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2); // a safety net only
            while (!stopper.stop_requested() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the slow share
            }
        }
        return std::error_code{};
    });
    bool cancelled = false;
    std::jthread uploader([&] {
        try {
            Publishing::upload(result, upload(), large, stopper.get_token());
        } catch (const Cancelled&) {
            cancelled = true;
        }
    });
    // The stop must come while the copy is inside its second chunk; requested earlier, it could
    // end the upload before any chunk and show nothing about the gap between two.
    while (!waiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // until the copy is under way
    }
    stopper.request_stop();
    // Only after the join may `cancelled` be read: it is a plain bool written by the other thread.
    uploader.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(chunks, 2) << "no chunk after the stop";
    EXPECT_FALSE(fs::exists(upload()));
    EXPECT_EQ(readFile(source), originalBytes);
}

TEST_F(NetworkSwapTest, AnEarlierParkedOriginalIsNeverRemovedToMakeRoom) {
    fs::path source = placeOriginal("Film.avi");
    writeFile(share / ".Film.avi.quorrin-original", "an earlier original not yet recovered");
    // The path depends on what is on the share at the moment of the call: with the plain name
    // taken, a 2 goes in before the suffix. It is therefore checked before publishing.
    EXPECT_EQ(NetworkSwap::parkedPath(source), share / ".Film.avi.2.quorrin-original");
    EXPECT_EQ(publish(source, share / "Film.mkv"), "");
    EXPECT_EQ(readFile(share / ".Film.avi.quorrin-original"), "an earlier original not yet recovered");
    EXPECT_EQ(readFile(share / "Film.mkv"), resultBytes);
}

TEST_F(NetworkSwapTest, RenamedOriginalNameAlreadyTakenDeletesTheParkedOne) {
    fs::path source = placeOriginal("Film.avi");
    writeFile(share / "Film (Original).avi", "the user's own file");
    EXPECT_EQ(publish(source, share / "Film.mkv"), "");
    EXPECT_EQ(readFile(share / "Film (Original).avi"), "the user's own file");
    // The original is not renamed over the user's file and does not stay under its hidden name
    // either; with the result in place it is deleted.
    EXPECT_EQ(namesOnShare(), (std::vector<std::string>{"Film (Original).avi", "Film.mkv"}));
}

// Runs the swap in a helper process that kills itself before its n-th file operation.
int runCrasher(long killAt, const fs::path& source, const fs::path& resultFile, const fs::path& uploadFile,
               const fs::path& final, const platform::AppPaths& paths, std::string& output) {
    // The helper must use the same data folders as this test, or it would write its journal where
    // SwapJournal::recover() in the test process does not look.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // rfind with position 0 matches only at the start of the entry. The inherited values are
        // dropped rather than just followed by new ones, because with two entries of one name a
        // lookup may find the old one.
        if (entry.rfind("XDG_", 0) != 0 && entry.rfind("HOME=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("HOME=" + paths.home.string());
    env.push_back("XDG_DATA_HOME=" + paths.dataHome.string());
    env.push_back("XDG_STATE_HOME=" + paths.stateHome.string());
    env.push_back("XDG_CACHE_HOME=" + paths.cacheHome.string());
    env.push_back("XDG_CONFIG_HOME=" + paths.configHome.string());
    env.push_back("XDG_RUNTIME_DIR=" + paths.runtimeDir.string());
    std::vector<std::string> args = {"swap_crasher",      std::to_string(killAt), source.string(),
                                     resultFile.string(), uploadFile.string(),    final.string()};
    // These arrays hold bare pointers into `args` and `env`, so neither may change until the
    // process is started. Both end with the null pointer that posix_spawn expects.
    std::vector<char*> argv, envp;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's standard output goes into the pipe; its stderr stays that of the test.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    fs::path program = testsupport::fakesDir() / "swap_crasher";
    pid_t pid = 0;
    // posix_spawn returns the error number itself, 0 on success, and does not report through
    // errno.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    char buffer[256];
    ssize_t n = 0;
    // The loop ends when no write end of the pipe is open any more, which is why the parent closed
    // its own first. Reading comes before waiting: a helper that filled the pipe would otherwise
    // block and never exit.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw wait status, to be taken apart with WIFEXITED and WIFSIGNALED; -1 means that the
    // helper was never started.
    return status;
}

TEST_F(NetworkSwapTest, KilledBetweenAnyTwoStepsRecoveryLosesNothing) {
    // "Film.avi" gives the result a new name beside the original's; "Film.mkv" makes source and
    // final the same path, where only the content shows which file is there.
    for (const char* sourceName : {"Film.avi", "Film.mkv"}) {
        SCOPED_TRACE(sourceName);
        int kills = 0;
        bool completed = false;
        for (long killAt = 1; killAt < 200 && !completed; ++killAt) {
            SCOPED_TRACE("killed before file operation " + std::to_string(killAt));
            fs::path source = placeOriginal(sourceName);
            fs::path final = share / "Film.mkv";
            std::string output;
            int status = runCrasher(killAt, source, result, upload(), final, paths_, output);
            ASSERT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
            // A normal exit means that `killAt` lies beyond the helper's last operation, so this
            // is the final round; the exit code must then be 0.
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << output;
                completed = true;
            } else {
                ++kills;
            }

            SwapJournal::recover();

            EXPECT_TRUE(SwapJournal::entries().empty());
            bool resultInPlace = fs::exists(final) && readFile(final) == resultBytes;
            bool originalInPlace = fs::exists(source) && readFile(source) == originalBytes;
            fs::path renamed = NetworkSwap::renamedPath(source);
            bool originalRenamed = fs::exists(renamed) && readFile(renamed) == originalBytes;
            // Either the original is still (or again) where the user left it, or the verified result
            // has taken over; never neither.
            EXPECT_TRUE(originalInPlace || resultInPlace);
            if (!resultInPlace) {
                EXPECT_TRUE(originalInPlace);
            }
            if (completed) {
                EXPECT_TRUE(resultInPlace);
                // A swap that ran to its end deletes the original; the "(Original)" name is only
                // for one that could not be deleted.
                EXPECT_FALSE(originalRenamed);
            }
            for (const auto& entry : fs::directory_iterator(share)) {
                std::string name = entry.path().filename().string();
                if (name.front() == '.') {
                    // Only an upload may be left, which the next scan removes as a leftover.
                    EXPECT_TRUE(name.ends_with(".quorrin-upload")) << name;
                }
            }
            // The next round must not find files of this one, such as a leftover upload, or the
            // kill points would no longer fall on the same steps.
            fs::remove_all(share);
            fs::create_directories(share);
        }
        EXPECT_TRUE(completed);
        EXPECT_GE(kills, 8); // every step of upload, journal and swap was interrupted once
    }
}

// The folders' records live in the data folder: each test has its own.
class OutputFolders : public testsupport::IsolatedPathsTest {};

TEST_F(OutputFolders, FolderInUseByASiblingIsNeverRemoved) {
    testsupport::TempDir dir;
    fs::path outputRoot = dir / "Filme (Quorrin)";
    fs::path sub = outputRoot / "Serie" / "Staffel 1";
    {
        // Nothing else has made the folder so far: the constructor creates it and marks it as in
        // use until the object goes. Two users of one path stand for two jobs.
        Publishing::FolderUse sibling(sub);
        Publishing::FolderUse failing(sub);
        Publishing::removeEmptyFolders(sub, outputRoot); // the failing job's clean-up
        EXPECT_TRUE(fs::is_directory(sub));
        // Something removed it from outside: a job re-creates it right before writing into it.
        fs::remove_all(outputRoot);
        sibling.ensure();
        EXPECT_TRUE(fs::is_directory(sub));
    }
    // Both uses have ended, so the same call now removes the chain, up to and including the output
    // root but not its parent.
    Publishing::removeEmptyFolders(sub, outputRoot);
    EXPECT_FALSE(fs::exists(outputRoot));
    EXPECT_TRUE(fs::exists(dir.path()));
}

TEST_F(OutputFolders, EmptyChainIsRemovedUpToTheFirstFolderThatHoldsSomething) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // below the output root
        std::vector<std::string> remaining;
        // A null pointer means that the user made nothing; an empty string means the output root
        // itself, since appending it to the root adds no folder.
        const char* userFolder = nullptr; // made by the user before the job made the rest
    };
    // With "Serie/Folge.mkv", "Staffel 1" is empty and goes, "Serie" holds the file and stays, and
    // so does the root above it. With the user's own "Serie" the result is the same although it is
    // empty, because the job did not make it.
    const Case cases[] = {
        {"all empty", {}, {}},
        {"only .DS_Store counts as empty", {"Serie/Staffel 1/.DS_Store", "Serie/.DS_Store"}, {}},
        {"a file in the middle", {"Serie/Folge.mkv"}, {"Filme (Quorrin)", "Filme (Quorrin)/Serie"}},
        {"a file in the root", {"Film.mkv"}, {"Filme (Quorrin)"}},
        {"an empty folder of the user's", {}, {"Filme (Quorrin)", "Filme (Quorrin)/Serie"}, "Serie"},
        {"the user's empty output root", {}, {"Filme (Quorrin)"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        fs::path outputRoot = dir / "Filme (Quorrin)";
        // Has to come before the FolderUse: only folders that exist by then count as the user's.
        if (c.userFolder != nullptr) {
            fs::create_directories(outputRoot / c.userFolder);
        }
        { Publishing::FolderUse job(outputRoot / "Serie" / "Staffel 1"); }
        for (const auto& f : c.files) {
            writeFile(outputRoot / f, "x");
        }
        // The job's use ended with its block above, so it no longer holds the folder.
        Publishing::removeEmptyFolders(outputRoot / "Serie" / "Staffel 1", outputRoot);
        std::vector<std::string> folders;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_directory()) {
                folders.push_back(entry.path().lexically_relative(dir.path()).string());
            }
        }
        // Sorting puts a parent before what lies in it, the order in which the table lists them.
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.remaining);
    }
}

} // namespace
