// An earlier run's output in the output folder is replaced by a new result without ever being
// deleted: it goes to the trash of its own volume, and a kill at any step leaves it at its name or
// there, never only under a hidden name and never gone.
#include "engine/publish/Publishing.h"

#include "engine/media/Log.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/Prober.h"
#include "platform/ChildProcess.h"
#include "platform/Trash.h"
#include "tests/engine/support/Placements.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const std::string earlierBytes = "EARLIER OUTPUT";
const std::string resultBytes = "NEW";

std::string contentOrNothing(const fs::path& file) {
    return fs::is_regular_file(fs::symlink_status(file)) ? readFile(file) : std::string();
}

struct Trashed {
    fs::path item;
    bool recordedAsItsName; // its info file records it under the name it had
};

// The items of a trash that hold `bytes`.
std::vector<Trashed> trashedCopies(const fs::path& trash, const std::string& bytes, const std::string& recorded) {
    std::vector<Trashed> copies;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(trash / "files", ec)) {
        if (contentOrNothing(item.path()) != bytes) {
            continue;
        }
        fs::path info = trash / "info" / (item.path().filename().string() + ".trashinfo");
        copies.push_back({item.path(), contentOrNothing(info).find("\nPath=" + platform::trash::encodePath(recorded) +
                                                                    "\n") != std::string::npos});
    }
    return copies;
}

class EarlierOutputKills : public testsupport::IsolatedPathsTest {
protected:
    fs::path library() const { return root_ / "Filme"; }
    fs::path folder() const { return root_ / "Filme (Quorrin)"; }
    fs::path source() const { return library() / "Film.avi"; }
    fs::path target() const { return folder() / "Film.mkv"; }
    fs::path result() const { return folder() / ".Film.quorrin-tmp.1a2b3c4d.mkv"; }
    fs::path trash() const { return paths_.dataHome / "Trash"; }

    void prepare() {
        fs::remove_all(folder());
        fs::remove_all(trash());
        writeFile(source(), "ORIGINAL");
        writeFile(target(), earlierBytes);
        writeFile(result(), resultBytes);
    }

    // Exit status of the helper, which kills itself before its `killAt`-th file operation.
    int place(long killAt, bool plainRenames) {
        platform::ChildProcess::Options options;
        options.executable = testsupport::fakesDir() / "local_replace_crasher";
        options.arguments = {plainRenames ? "earlier-plain" : "earlier", root_.path().string(), std::to_string(killAt),
                             source().string(), result().string(), folder().string()};
        auto done = platform::ChildProcess::run(std::move(options));
        EXPECT_TRUE(done.status == 0 || done.status == 128 + SIGKILL) << done.stderrBytes;
        return done.status;
    }

    // After recovery and the next scan's removal of leftovers: the earlier output is at its name, or
    // the result is and the earlier output is in the trash, once, recorded under its name. Nothing
    // hidden stays, the source is untouched, and every info file of the trash has its item.
    void expectSettled() const {
        EXPECT_TRUE(SwapJournal::entries().empty());
        EXPECT_EQ(readFile(source()), "ORIGINAL");
        const std::vector<Trashed> trashed = trashedCopies(trash(), earlierBytes, target().string());
        const std::string atTarget = contentOrNothing(target());
        if (atTarget == earlierBytes) {
            EXPECT_TRUE(trashed.empty());
        } else {
            EXPECT_EQ(atTarget, resultBytes);
            ASSERT_EQ(trashed.size(), 1U);
            EXPECT_TRUE(trashed[0].recordedAsItsName);
        }
        std::error_code ec;
        for (const auto& info : fs::directory_iterator(trash() / "info", ec)) {
            std::string name = info.path().filename().string();
            if (name.ends_with(".trashinfo")) {
                EXPECT_TRUE(fs::exists(trash() / "files" / name.substr(0, name.size() - 10))) << name;
            }
        }
        for (const auto& entry : fs::directory_iterator(folder())) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
            EXPECT_TRUE(entry.path() == target()) << "nothing else in the folder: " << entry.path();
        }
    }

    void scan() const {
        Prober::removeLeftovers(folder());
        if (auto location = platform::trash::existingLocationFor(folder())) {
            platform::trash::removeInfoWithoutItem(*location);
        }
    }
};

TEST_F(EarlierOutputKills, AKillAtAnyStepLeavesTheEarlierOutputAtItsNameOrInTheTrash) {
    for (bool plainRenames : {false, true}) {
        SCOPED_TRACE(plainRenames ? "no renameat2 flags" : "renameat2");
        int kills = 0;
        bool completed = false;
        for (long killAt = 1; killAt < 100 && !completed; ++killAt) {
            SCOPED_TRACE("killed before file operation " + std::to_string(killAt));
            prepare();
            completed = place(killAt, plainRenames) == 0;
            kills += completed ? 0 : 1;
            SwapJournal::recover();
            scan();
            expectSettled();
            if (completed) {
                EXPECT_EQ(readFile(target()), resultBytes);
            }
        }
        EXPECT_TRUE(completed);
        EXPECT_GE(kills, 5) << "journal, renames, syncs and trash were each interrupted";
    }
}

class EarlierOutputPlacing : public testsupport::IsolatedPathsTest {};

// Only a file is taken for an earlier output: a folder or a link that stood at the name when the job
// began stays, and the result takes the clash name.
TEST_F(EarlierOutputPlacing, AFolderOrALinkAtTheOutputNameStays) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& at);
    };
    const Case cases[] = {
        {"empty folder", [](const fs::path& at) { fs::create_directories(at); }},
        {"folder", [](const fs::path& at) { writeFile(at / "Notizen.txt", "the user's"); }},
        {"link", [](const fs::path& at) { fs::create_symlink("Anderswo.mkv", at); }},
    };
    const fs::path folder = root_ / "Filme (Quorrin)";
    const fs::path source = root_ / "Filme" / "Film.avi";
    const fs::path result = folder / ".Film.quorrin-tmp.1a2b3c4d.mkv";
    writeFile(source, "ORIGINAL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        c.make(folder / "Film.mkv");
        const fs::file_status before = fs::symlink_status(folder / "Film.mkv");
        writeFile(result, resultBytes);

        Publishing::Placed placed =
            Publishing::place(placements::placementFor(source, result, folder, OutputMode::separateFolder));

        EXPECT_EQ(placed.target, folder / "Film (Quorrin).mkv");
        EXPECT_EQ(readFile(folder / "Film (Quorrin).mkv"), resultBytes);
        EXPECT_EQ(fs::symlink_status(folder / "Film.mkv").type(), before.type());
        EXPECT_FALSE(fs::exists(paths_.dataHome / "Trash" / "files"));
        EXPECT_TRUE(SwapJournal::entries().empty());
        fs::remove_all(folder);
    }
}

// Where the home trash lies on another volume, the earlier output goes to its own volume's trash,
// recorded relative to that volume's top; the shared-memory tmpfs is such a volume on most machines.
TEST_F(EarlierOutputPlacing, OnAnotherVolumeTheEarlierOutputGoesToThatVolumesTrash) {
    struct stat shm {}, data{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(paths_.dataHome.c_str(), &data) != 0 || shm.st_dev == data.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/shm on a volume of its own: volume trash not tried for real";
    }
    std::string pattern = "/dev/shm/quorrin-earlier-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path top = pattern;
    const fs::path folder = top / "Filme (Quorrin)";
    const fs::path result = folder / ".Film.quorrin-tmp.1a2b3c4d.mkv";
    writeFile(top / "Filme" / "Film.avi", "ORIGINAL");
    writeFile(folder / "Film.mkv", earlierBytes);
    writeFile(result, resultBytes);

    Publishing::Placed placed =
        Publishing::place(placements::placementFor(top / "Filme" / "Film.avi", result, folder, OutputMode::separateFolder));

    EXPECT_EQ(placed.target, folder / "Film.mkv");
    EXPECT_EQ(readFile(folder / "Film.mkv"), resultBytes);
    const platform::trash::Location location = platform::trash::locationFor(folder);
    EXPECT_EQ(location.topDir, fs::path("/dev/shm"));
    const std::vector<Trashed> trashed =
        trashedCopies(location.root, earlierBytes, (folder / "Film.mkv").lexically_relative("/dev/shm").string());
    ASSERT_EQ(trashed.size(), 1U);
    EXPECT_TRUE(trashed[0].recordedAsItsName);
    EXPECT_FALSE(fs::exists(paths_.dataHome / "Trash" / "files"));
    Log::flush();
    EXPECT_NE(readFile(Log::url()).find("Früheres Ergebnis in den Papierkorb: " + (folder / "Film.mkv").string()),
              std::string::npos);
    fs::remove(trashed[0].item);
    fs::remove(location.root / "info" / (trashed[0].item.filename().string() + ".trashinfo"));
    fs::remove_all(top);
}

} // namespace
