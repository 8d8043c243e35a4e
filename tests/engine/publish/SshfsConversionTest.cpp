// A conversion onto a real network file system: an sshd of the test's own on 127.0.0.1 and an sshfs
// (FUSE) mount of one of its folders. The job must find the volume to be a network share by itself,
// encode locally, upload, and swap the result in through the mount's own rename rules (no
// RENAME_NOREPLACE on FUSE).
#include "engine/convert/ConversionJob.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/StorageLocation.h"
#include "engine/publish/SwapJournal.h"
#include "platform/ChildProcess.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "tests/engine/support/ConversionTestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; spawn() passes it on so that each child
// inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;

namespace {

// Starts a program without waiting for it and returns its process id, or -1 if it could not be
// started. args[0] must be a full path, because posix_spawn does not search PATH. The arguments
// are taken by value since argv wants writable char pointers, and they have to outlive the
// posix_spawn call. The caller must reap the child, as runToEnd() and TearDown() do.
pid_t spawn(std::vector<std::string> args, const fs::path& log) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an empty standard input, a program that asks a question gets end of file instead of
    // blocking the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending lets several runs share one log: both ssh-keygen calls of mount() write to the
    // same file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so descriptor 1 already is the log when 2
    // becomes a copy of it. Swapped, the error messages would go to the test's own output and be
    // missing from the skip reasons.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno, and pid means something only
    // when that number is 0.
    return error == 0 ? pid : -1;
}

// Runs a program to its end and returns its exit status, 0 to 255. A program that could not be
// started and one ended by a signal both give -1, so comparing with 0 covers every kind of
// failure.
int runToEnd(std::vector<std::string> args, const fs::path& log) {
    pid_t pid = spawn(std::move(args), log);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Leaves the port at 0 when binding, so the kernel picks an unused one, and reads the choice back
// with getsockname. The result is in host byte order, ready for sshd_config and the sshfs command
// line; -1 means that no port could be had.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Tells whether something listens on the loopback port by connecting once and hanging up. mount()
// polls it, since a started sshd process does not yet mean a listening one.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Looks for one line of the kernel's mount table that has both the mount point and the type
// fuse.sshfs. The spaces around the path make it match as a whole field: a mount at /tmp/t/mnt2
// does not pass for /tmp/t/mnt. In mountinfo the type follows the lone dash, which is why the dash
// is part of the second pattern.
bool isSshfsMount(const fs::path& mountPoint) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" " + mountPoint.string() + " ") != std::string::npos &&
            line.find(" - fuse.sshfs ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Polls `condition` for up to `limit`; the waiting is on an outside process, not a timing assumption.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between two looks at the state
    }
    // One last look after the deadline, so a state reached during the final sleep still counts.
    return condition();
}

// Gives each test its own sshd and sshfs mount. Tests act through mountPoint_ as the application
// would and check through remote_, the same folder seen directly on the local disk, past whatever
// the mount caches. A test must call mount() first and skip itself if a reason comes back.
class SshfsConversionTest : public conversiontest::ConversionFixture {
protected:
    // Undoes mount() in reverse, also when it gave up halfway: what was never started still has
    // pid -1 and is passed over. The unmount comes first, while sshd can still answer, then sshfs
    // ends before the server it talks to. The base class follows last, when nothing is mounted
    // below the test's folder any more.
    void TearDown() override {
        if (mounted_) {
            runToEnd({"/usr/bin/fusermount3", "-u", mountPoint_.string()}, media_ / "fusermount.log");
        }
        for (pid_t pid : {sshfs_, sshd_}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        ConversionFixture::TearDown();
    }

    // Mounts <media>/remote at <media>/mnt over sshfs; returns why it cannot when the machine lacks
    // something, so that the test can say what it skipped.
    std::string mount() {
        for (const char* needed : {"/dev/fuse", "/usr/bin/sshfs", "/usr/sbin/sshd", "/usr/bin/ssh-keygen",
                                   "/usr/bin/fusermount3"}) {
            if (::access(needed, F_OK) != 0) {
                return std::string(needed) + " fehlt";
            }
        }
        fs::path dir = media_.path();
        remote_ = dir / "remote";
        mountPoint_ = dir / "mnt";
        fs::create_directories(remote_);
        fs::create_directories(mountPoint_);
        fs::path log = dir / "ssh.log";
        // Two key pairs are made: hostkey identifies the server, client is what sshfs logs in
        // with. Entering client.pub as the only authorized key ties the two ends together without
        // touching the user's own ssh files.
        for (const char* key : {"hostkey", "client"}) {
            if (runToEnd({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / key).string()},
                         log) != 0) {
                return "ssh-keygen failed: " + readFile(log);
            }
        }
        fs::copy_file(dir / "client.pub", dir / "authorized_keys");
        if (::geteuid() == 0) {
            fs::create_directories(
                "/run/sshd"); // sshd's privilege separation folder, as its service makes it
        }
        int port = freeLoopbackPort();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before sshd reads it. StrictModes is off because sshd would otherwise refuse
        // the key file over the ownership or mode of the folders above it, and internal-sftp
        // spares a separate sftp server program. Root may log in by key, for machines where the
        // tests run as root.
        std::ofstream(dir / "sshd_config")
            << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << (dir / "hostkey").string()
            << "\nAuthorizedKeysFile " << (dir / "authorized_keys").string() << "\nPidFile "
            << (dir / "sshd.pid").string()
            << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
               "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
               "Subsystem sftp internal-sftp\n";
        // -D keeps sshd in the foreground, so sshd_ is the process that TearDown() has to end; as
        // a daemon it would fork away from that pid. -e sends its messages to standard error and
        // thereby into the log quoted below.
        sshd_ = spawn({"/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd_config").string()}, dir / "sshd.log");
        if (sshd_ < 0 || !waitFor([&] { return accepts(port); }, std::chrono::seconds(90))) {
            return "sshd did not start: " + readFile(dir / "sshd.log");
        }
        // An sshd started by an ordinary user can log in only that user, so the name has to be the
        // one the tests run as. For root the effective user id decides, because USER may still
        // hold another name.
        std::string user = ::getenv("USER") != nullptr ? ::getenv("USER") : "root";
        if (::geteuid() == 0) {
            user = "root";
        }
        // -f keeps sshfs in the foreground, for the same reason as sshd's -D. The host key was
        // made a moment ago and is in no known_hosts file, so it is accepted unasked and recorded
        // nowhere; BatchMode makes ssh fail instead of prompting.
        sshfs_ = spawn({"/usr/bin/sshfs", "-f", "-p", std::to_string(port), "-o",
                        "IdentityFile=" + (dir / "client").string() +
                            ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes",
                        user + "@127.0.0.1:" + remote_.string(), mountPoint_.string()},
                       dir / "sshfs.log");
        // Waits for the mount table, not for the folder: mountPoint_ exists as a plain local
        // folder beforehand, and files written too early would land beneath the mount instead of
        // on the share.
        if (sshfs_ < 0 || !waitFor([&] { return isSshfsMount(mountPoint_); }, std::chrono::seconds(90))) {
            return "sshfs could not mount: " + readFile(dir / "sshfs.log");
        }
        // Set only once the mount stands, so TearDown() does not unmount something that never was
        // mounted.
        mounted_ = true;
        return "";
    }

    fs::path remote_;
    fs::path mountPoint_;
    pid_t sshd_ = -1;
    pid_t sshfs_ = -1;
    bool mounted_ = false;
};

TEST_F(SshfsConversionTest, ReplacesAnOriginalOnARealSshfsMount) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    // A precondition for the rest: were the mount taken for a local disk, the job would not go the
    // way by upload that this test is about.
    ASSERT_TRUE(StorageLocation::detect(mountPoint_).isNetwork());
    // Points the detection at a mount table that does not exist. It must still recognise the
    // share, then under the general name FUSE. The folder Filme is not created until later, so a
    // path that is not there yet must be placed as well.
    platform::VolumeSources unreadable;
    unreadable.mountInfoFile = media_ / "no-mountinfo";
    EXPECT_EQ(StorageLocation::detect(mountPoint_ / "Filme", unreadable).kind,
              StorageLocation::Kind::network("FUSE"));

    // The original is made locally and copied onto the share, as a user's file would be there.
    fs::path local = makeSource("Film.avi");
    fs::path share = mountPoint_ / "Filme";
    fs::create_directories(share / "Serie");
    fs::copy_file(local, share / "Serie" / "Film.avi");
    fs::remove(local);
    fs::path source = share / "Serie" / "Film.avi";

    ConversionSettings settings =
        settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::replaceOriginal);
    MediaInfo info = probe(source);
    // Counts the calls of the job's second callback; exactly one is expected for the one file.
    int uploads = 0;
    ConversionJob job(info, Planner::plan(info, settings), settings, tools, share, 100'000);
    ConversionOutcome outcome = job.run({}, [&] { ++uploads; });

    EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::replaced);
    EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(share / "Serie" / "Film.mkv"));
    EXPECT_EQ(uploads, 1);
    // Seen from the server's side: the new file, nothing hidden, the original gone.
    std::vector<std::string> names;
    // A directory_iterator also lists names that begin with a dot, so a left-over upload or parked
    // original would show up here.
    for (const auto& entry : fs::directory_iterator(remote_ / "Filme" / "Serie")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Film.mkv"});
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(remote_ / "Filme" / "Serie" / "Film.mkv")),
              outcome.newSize);
    EXPECT_TRUE(probe(remote_ / "Filme" / "Serie" / "Film.mkv").video);
    EXPECT_TRUE(SwapJournal::entries().empty());
    EXPECT_NE(logText().find("(Netzlaufwerk, lokal kodiert)"), std::string::npos);
}

// sshfs has no RENAME_NOREPLACE: every move of a swap is a hard link and an unlink. A kill between
// the two leaves one file under two names, which recovery must settle like any other step.
TEST_F(SshfsConversionTest, ASwapKilledAtEveryStepOnTheMountIsSettledByRecovery) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    // Checks the ground the test stands on: one move must pass through unlinkAfterLink exactly
    // once. On a mount that could rename without replacing, the state with one file under two
    // names would never arise and the loop below would prove less than it says.
    int linkedMoves = 0;
    {
        testsupport::writeFile(mountPoint_ / "probe", "x");
        // The hook only counts; the empty error code it returns lets each operation go ahead.
        platform::fileops::setFaultHook([&](platform::fileops::Op op, const fs::path&) {
            linkedMoves += op == platform::fileops::Op::unlinkAfterLink ? 1 : 0;
            return std::error_code();
        });
        platform::fileops::moveNoReplace(mountPoint_ / "probe", mountPoint_ / "probe2");
        platform::fileops::clearFaultHook();
    }
    ASSERT_EQ(linkedMoves, 1) << "the mount moves by link and unlink";

    const std::string original = "ORIGINAL VIDEO";
    const std::string replacement = "NEW";
    bool completed = false;
    int kills = 0;
    // Each round kills the swap one operation later, until a round gets through. If a swap took 12
    // operations, rounds 1 to 12 would be killed and round 13 would complete, leaving kills at 12.
    // The bound of 200 only stops a swap that never completes, which the check after the loop then
    // reports.
    for (int killAt = 1; killAt < 200 && !completed; ++killAt) {
        SCOPED_TRACE("killed before operation " + std::to_string(killAt));
        // A folder per round keeps the remains of one kill from influencing the next.
        const std::string folder = "k" + std::to_string(killAt);
        fs::path share = mountPoint_ / folder;
        testsupport::writeFile(share / "Film.avi", original);
        testsupport::writeFile(share / ".Film.mkv.quorrin-upload", replacement);
        // The swap runs in a process of its own, so that it can die in the middle while this one
        // lives on to do the recovery, like an application started again.
        platform::ChildProcess::Options options;
        options.executable = testsupport::fakesDir() / "interrupted_swap";
        options.arguments = {"swap",           root_.path().string(),
                             (share / "Film.avi").string(), (share / ".Film.mkv.quorrin-upload").string(),
                             (share / "Film.mkv").string(), std::to_string(killAt)};
        auto result = platform::ChildProcess::run(std::move(options));
        completed = result.status == 0;
        kills += completed ? 0 : 1;

        auto said = SwapJournal::recover();

        EXPECT_TRUE(SwapJournal::entries().empty()) << ::testing::PrintToString(said);
        // Seen from the server's side: the original or the new file, nothing hidden but the upload.
        fs::path remote = remote_ / folder;
        // Counts as replaced only with the full new content at the final name; a Film.mkv with
        // anything else in it falls to the branch that demands the original back under its own
        // name.
        bool replaced = fs::exists(remote / "Film.mkv") && readFile(remote / "Film.mkv") == replacement;
        if (!replaced) {
            EXPECT_EQ(readFile(remote / "Film.avi"), original);
        } else if (fs::exists(remote / "Film (Original).avi")) {
            EXPECT_EQ(readFile(remote / "Film (Original).avi"), original);
        }
        for (const auto& entry : fs::directory_iterator(remote)) {
            std::string name = entry.path().filename().string();
            // The upload may remain, since it is only a copy of the result; any other hidden name
            // would be a file the user can no longer see.
            EXPECT_TRUE(name.front() != '.' || name == ".Film.mkv.quorrin-upload") << name;
        }
    }
    EXPECT_TRUE(completed);
    // Guards against a helper that finishes without really being interrupted: a swap has to offer
    // more than eight places to die.
    EXPECT_GT(kills, 8);
}

// A passing read error of the journal while an original lies parked on the share: the first
// recovery touches nothing, the next one puts the original back.
TEST_F(SshfsConversionTest, AJournalReadErrorLeavesTheParkedOriginalForTheNextRecovery) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    fs::path share = mountPoint_ / "Filme";
    // Builds the state of a swap broken off midway: the original is parked under its hidden name,
    // and neither Film.avi nor Film.mkv exists. The journal entry is then the only record of where
    // the file belongs.
    testsupport::writeFile(share / ".Film.avi.quorrin-original", "ORIG");
    SwapJournal::add({(share / "Film.avi").string(), (share / ".Film.avi.quorrin-original").string(),
                      (share / "Film.mkv").string(), 3});
    // Kept byte for byte, to show later that the failed recovery did not rewrite the journal.
    const std::string journal = readFile(SwapJournal::file());

    // Fails only reads of the journal file itself; all other operations go through, so recovery
    // could still do damage if it took the unreadable journal for an empty one.
    platform::fileops::setFaultHook([&](platform::fileops::Op op, const fs::path& path) {
        return op == platform::fileops::Op::read && path == SwapJournal::file()
                   ? std::make_error_code(std::errc::io_error)
                   : std::error_code();
    });
    SwapJournal::recover();
    platform::fileops::clearFaultHook();
    // Had the entry been lost here, the original would stay hidden on the share and no later
    // recovery would know of it.
    EXPECT_EQ(readFile(SwapJournal::file()), journal);
    EXPECT_EQ(readFile(remote_ / "Filme" / ".Film.avi.quorrin-original"), "ORIG");

    // With the hook gone the same entry is read and carried out. The returned list holds one
    // message for the user, naming the restored path.
    EXPECT_EQ(SwapJournal::recover(),
              std::vector<std::string>{"Original wiederhergestellt: " + (share / "Film.avi").string()});
    EXPECT_EQ(readFile(remote_ / "Filme" / "Film.avi"), "ORIG");
    EXPECT_FALSE(fs::exists(remote_ / "Filme" / ".Film.avi.quorrin-original"));
}

// Has a scripted encoder change the source while the job works on it, in several ways and for both
// output modes. The job must fail, keep the other writer's content and leave neither an output
// folder nor a journal entry behind.
TEST_F(SshfsConversionTest, ASourceChangedOnTheShareDuringItsEncodeIsLeftAsItIs) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    fs::path local = makeSource("Film.avi");
    const std::string localBytes = readFile(local);
    fs::path share = mountPoint_ / "Filme";
    fs::create_directories(share);
    // The share keeps no inode numbers: a change that keeps the size shows only in the modification
    // time, which the share keeps in whole seconds; the original's lies well in the past, as a user's does.
    const std::string sameSize(localBytes.size(), 'N');
    // content is a reference, so the strings it names must outlive the loop; newContent and
    // sameSize are locals of the test for that reason.
    struct Case {
        const char* script;
        OutputMode mode;
        const std::string& content;
    };
    const std::string newContent = "NEW CONTENT";
    // The first four cases change the size and can be told by that alone. The last three put in as
    // many bytes as the original had, all of them N, so only the modification time gives them
    // away.
    for (const Case& c : {Case{"overwrite", OutputMode::replaceOriginal, newContent},
                          Case{"renameover", OutputMode::replaceOriginal, newContent},
                          Case{"overwrite", OutputMode::separateFolder, newContent},
                          Case{"renameover", OutputMode::separateFolder, newContent},
                          Case{"rewrite", OutputMode::replaceOriginal, sameSize},
                          Case{"renameoversame", OutputMode::replaceOriginal, sameSize},
                          Case{"rewrite", OutputMode::separateFolder, sameSize}}) {
        SCOPED_TRACE(std::string(c.script) + (c.mode == OutputMode::separateFolder ? ", output folder" : ""));
        fs::path source = share / "Film.avi";
        // Clears away the changed file of the previous round, since copy_file throws if its target
        // exists. In the first round there is nothing to remove, which fs::remove does not treat
        // as an error.
        fs::remove(source);
        fs::copy_file(local, source);
        // Set 400 days back, the old time differs from that of a change made now by far more than
        // one second. With a fresh copy both could fall into the same whole second and look equal.
        fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, c.mode);
        MediaInfo info = probe(source);
        useScriptedFFmpeg(c.script);
        ConversionJob job(info, Planner::plan(info, settings), settings, tools, share, 100'000);
        std::string error = failureOf([&] { job.run({}, {}); });

        // The exact message matters: a job that failed for some other reason would also leave the
        // source alone.
        EXPECT_EQ(error, "Die Datei wurde während der Konvertierung verändert und bleibt, wie sie ist.");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(remote_ / "Filme")) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"Film.avi"});
        EXPECT_EQ(readFile(remote_ / "Filme" / "Film.avi"), c.content);
        // Holds in the output folder mode too: folders created for a job that fails must not stay
        // behind empty.
        EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(share)));
        EXPECT_TRUE(SwapJournal::entries().empty());
    }
}

// sshfs has no inode numbers of its own: a file that the kernel drops from its cache (under memory
// pressure, or when the server's side made it vanish for a moment) comes back under a new number,
// unchanged. Neither the source nor an earlier output renumbered during the encode counts as changed.
TEST_F(SshfsConversionTest, AFileNumberedAnewDuringTheEncodeCountsAsUnchanged) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    fs::path local = makeSource("Film.avi");
    fs::path share = mountPoint_ / "Filme";
    fs::create_directories(share);
    const fs::path source = share / "Film.avi";
    // The output root lies directly in the mount's top folder, beside Filme, so its name appended
    // to remote_ gives the server's view of it.
    const fs::path output = ConversionJob::outputRoot(share);
    const fs::path remoteSource = remote_ / "Filme" / "Film.avi";
    const fs::path remoteOutput = remote_ / output.filename();
    // Builds one argument for the renumber script: the path on the server, a bar, the path on the
    // mount. Several such pairs are joined with a semicolon.
    auto renumbered = [](const fs::path& remote, const fs::path& mounted) {
        return remote.string() + "|" + mounted.string();
    };

    { // into the output folder, over an earlier run's output: the source stays to be compared
        SCOPED_TRACE("output folder");
        fs::copy_file(local, source);
        testsupport::writeFile(output / "Film.mkv", "from an earlier run");
        const auto before = platform::identify(source);
        ASSERT_TRUE(before);
        // The identity itself records that inode numbers on this mount do not last, so a
        // comparison must rest on size and modification time.
        EXPECT_FALSE(before->inodeKept);
        ConversionSettings settings =
            settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::separateFolder);
        MediaInfo info = probe(source);
        useScriptedFFmpeg("renumber:" + renumbered(remoteSource, source) + ";" +
                          renumbered(remoteOutput / "Film.mkv", output / "Film.mkv"));
        ConversionJob job(info, Planner::plan(info, settings), settings, tools, share, 100'000);
        ConversionOutcome outcome = job.run({}, {});

        // The earlier output was renumbered but not changed, so the new result takes its place.
        // Mistaking it for another program's file would have sent the result to the clash name
        // checked below.
        EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(output / "Film.mkv"));
        EXPECT_TRUE(probe(remoteOutput / "Film.mkv").video);
        EXPECT_FALSE(fs::exists(remoteOutput / "Film (Quorrin).mkv"));
        const auto after = platform::identify(source);
        ASSERT_TRUE(after);
        // Proves that the renumbering really took place; without it the test would pass even if
        // the job compared inode numbers. The size and time checks show that nothing else about
        // the source changed.
        EXPECT_NE(after->inode, before->inode) << "the mount numbered the source anew";
        EXPECT_EQ(after->size, before->size);
        EXPECT_EQ(after->modifiedNs, before->modifiedNs);
        // The second part names only the source to the script and starts without an output folder;
        // the source itself is still there from the first part.
        fs::remove_all(output);
    }
    { // in place of the original, through the swap
        SCOPED_TRACE("replace");
        useScriptedFFmpeg("renumber:" + renumbered(remoteSource, source));
        ConversionSettings settings =
            settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::replaceOriginal);
        MediaInfo info = probe(source);
        ConversionJob job(info, Planner::plan(info, settings), settings, tools, share, 100'000);
        ConversionOutcome outcome = job.run({}, {});

        EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::replaced);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(remote_ / "Filme")) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"Film.mkv"});
        EXPECT_TRUE(SwapJournal::entries().empty());
    }
}

// The output folders a failed job made are removed by its clean-up, though the mount numbered them
// anew meanwhile (here: renamed away on the server until the mount forgot them, and back).
TEST_F(SshfsConversionTest, OutputFoldersNumberedAnewAreStillRemovedByTheCleanUp) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    fs::path share = mountPoint_ / "Filme";
    fs::create_directories(share);
    const fs::path output = ConversionJob::outputRoot(share);
    const fs::path sub = output / "Serie";
    // Creates the output root and the folder below it. After release() both are still there,
    // empty, as the rename further down requires.
    Publishing::FolderUse job(sub);
    job.release();
    const auto before = platform::identify(sub);

    const fs::path remote = remote_ / output.filename();
    // Renaming the root on the server takes Serie along, so both folders vanish from the mount
    // together.
    fs::rename(remote, remote.string() + ".away");
    // The mount goes on answering from its cache for a while, so the test waits until it has
    // really noticed. Renaming back earlier could leave the old inode number in use and nothing
    // would be tested.
    ASSERT_TRUE(waitFor([&] { return !fileops::existsNoFollow(output); }, std::chrono::minutes(5)));
    fs::rename(remote.string() + ".away", remote);
    // Waits for the inner folder, since that is the one identified next; seeing it implies that
    // its parent is back as well.
    ASSERT_TRUE(waitFor([&] { return fileops::existsNoFollow(sub); }, std::chrono::minutes(5)));
    const auto after = platform::identify(sub);
    ASSERT_TRUE(before && after);
    EXPECT_NE(after->inode, before->inode) << "the mount numbered the folder anew";

    // Removes from the inner folder up to and including the output root. Both are empty, so the
    // root must be gone on the server, while the user's own folder Filme, though empty too, stays.
    Publishing::removeEmptyFolders(sub, output);
    EXPECT_FALSE(fs::exists(remote));
    EXPECT_TRUE(fs::is_directory(remote_ / "Filme"));
}

// Another program writes at the output name on the share while the job encodes: its file stays, and
// the result takes the clash name.
TEST_F(SshfsConversionTest, AFileWrittenAtTheOutputNameOnTheShareDuringTheEncodeStays) {
    if (std::string why = mount(); !why.empty()) {
        GTEST_SKIP() << "SKIPPED: no real network mount (sshfs over a local sshd) on this machine: " << why;
    }
    fs::path local = makeSource("Film.avi");
    fs::path share = mountPoint_ / "Filme";
    fs::create_directories(share);
    fs::copy_file(local, share / "Film.avi");
    const fs::path output = ConversionJob::outputRoot(share);
    const fs::path remoteOutput = remote_ / output.filename();
    // Two ways for a foreign file to appear: written at the name, or renamed onto it from
    // elsewhere.
    for (const char* script : {"writeat:", "renameat:"}) {
        SCOPED_TRACE(script);
        // The name is already taken by an earlier output when the job starts. Unchanged, that file
        // would be replaced; here it changes during the encode, and that alone must turn the
        // result to the clash name.
        testsupport::writeFile(output / "Film.mkv", "from an earlier run");
        ConversionSettings settings =
            settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::separateFolder);
        MediaInfo info = probe(share / "Film.avi");
        useScriptedFFmpeg(script + (output / "Film.mkv").string());
        ConversionJob job(info, Planner::plan(info, settings), settings, tools, share, 100'000);
        ConversionOutcome outcome = job.run({}, {});

        EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(output / "Film (Quorrin).mkv"));
        EXPECT_EQ(readFile(remoteOutput / "Film.mkv"), "ANOTHER PROGRAM");
        EXPECT_TRUE(probe(remoteOutput / "Film (Quorrin).mkv").video);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(remoteOutput)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before comparing. "Film
        // (Quorrin).mkv" comes first because a space sorts before a dot.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Film (Quorrin).mkv", "Film.mkv"}));
        // Gives the second script the same start as the first; otherwise the clash name would
        // already be taken.
        fs::remove_all(output);
    }
}

} // namespace
