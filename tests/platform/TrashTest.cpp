/*
 * Exercises moving items to the trash, putting them back and clearing up info files, on real files
 * below an isolated root. Each trashed item is a pair, the item in "files" and a description of
 * the same name plus ".trashinfo" in "info", and the tests check that the two appear and vanish
 * together. A fault hook stands between the code and the file system: it makes a chosen operation
 * fail, or records the order of operations. Items on another volume go to a trash on that volume,
 * which has its own rules for choosing a folder.
 */
#include "platform/Trash.h"

#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Gives each test its own data folder, so the home trash is a fresh one below paths_ and not the
// user's. Tests may leave a fault hook set, even when they end early.
class TrashTest : public testsupport::IsolatedPathsTest {
protected:
    void TearDown() override {
        // The hook is set through a free function and outlives the test body, so it is cleared
        // here. It goes before the base class tears down, so that no injected error can reach that
        // step.
        fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }
    fs::path homeTrash() const { return paths_.dataHome / "Trash"; }
    // Returns the still encoded value of the Path line, or an empty string if there is none. The
    // pattern asks for a line break before "Path=", so it cannot match on the first line, where
    // the group header stands.
    static std::string pathLine(const fs::path& infoFile) {
        std::smatch match;
        // The match keeps iterators into this string, so the text has to live in a variable until
        // match[1] has been copied out.
        std::string info = readFile(infoFile);
        std::regex line("\nPath=([^\n]*)\n");
        return std::regex_search(info, match, line) ? match[1].str() : "";
    }
};

TEST_F(TrashTest, MovesIntoHomeTrashWithInfoFile) {
    fs::path film = root_ / "Filme" / "Der 100% Film ö.mkv";
    writeFile(film, "original");

    fs::path trashed = trash::moveToTrash(film);

    EXPECT_FALSE(fs::exists(film));
    EXPECT_EQ(trashed, homeTrash() / "files" / "Der 100% Film ö.mkv");
    EXPECT_EQ(readFile(trashed), "original");
    std::string info = readFile(homeTrash() / "info" / "Der 100% Film ö.mkv.trashinfo");
    // regex_match needs the whole file to fit, so an additional line, another order of the keys or
    // a missing final line break fails as well.
    EXPECT_TRUE(
        std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=[^\n]*\n"
                                          "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"
                                          "X-Quorrin=1\n")))
        << info;
    // The info file holds the folder with its symlinks resolved, so the expected path is resolved
    // too; otherwise the test would fail wherever the temporary folder is reached through a link.
    std::string folder = fs::weakly_canonical(root_ / "Filme").string();
    EXPECT_EQ(pathLine(homeTrash() / "info" / "Der 100% Film ö.mkv.trashinfo"),
              trash::encodePath(folder) + "/Der%20100%25%20Film%20%C3%B6.mkv");
    // The trash holds private files, so group and others must have no access, whatever the
    // permissions of the folder the item came from.
    struct stat st {};
    ASSERT_EQ(::stat(homeTrash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, SameNameFromTwoFoldersGetsTwoTrashNames) {
    const std::vector<fs::path> films = {root_ / "a" / "Film.mkv", root_ / "b" / "Film.mkv",
                                         root_ / "c" / "Film.mkv"};
    std::vector<fs::path> trashed;
    for (const auto& film : films) {
        // The content is the name of the source folder (a, b, c), which later shows which of the
        // three equal names ended up where.
        writeFile(film, film.parent_path().filename().string());
        trashed.push_back(trash::moveToTrash(film));
    }
    // The counter starts at 2 and goes before the extension, so Film.2.mkv still opens as a video.
    // The info file takes the full new name, here Film.2.mkv.trashinfo, while its Path keeps the
    // original name.
    const std::vector<std::string> names = {"Film.mkv", "Film.2.mkv", "Film.3.mkv"};
    for (std::size_t i = 0; i < films.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(trashed[i].filename(), names[i]);
        EXPECT_EQ(readFile(trashed[i]), films[i].parent_path().filename().string());
        EXPECT_EQ(pathLine(homeTrash() / "info" / (names[i] + ".trashinfo")),
                  trash::encodePath(fs::weakly_canonical(films[i]).string()));
    }
}

TEST_F(TrashTest, NameTakenByAnItemWithoutInfoIsNotReused) {
    // No info file exists for this name, so a check of the info folder alone would call it free
    // and the move could replace the other item. A name has to be free in both folders.
    writeFile(homeTrash() / "files" / "Film.mkv", "left by someone else");
    writeFile(root_ / "Film.mkv", "mine");
    fs::path trashed = trash::moveToTrash(root_ / "Film.mkv");
    EXPECT_EQ(trashed.filename(), "Film.2.mkv");
    EXPECT_EQ(readFile(homeTrash() / "files" / "Film.mkv"), "left by someone else");
}

TEST_F(TrashTest, FailedMoveLeavesTheItemAndNoInfo) {
    writeFile(root_ / "Film.mkv", "original");
    // Only the move fails, so the info file can be written before it and the test sees whether it
    // is taken back afterwards.
    fileops::setFaultHook([](fileops::Op op, const fs::path&) {
        return op == fileops::Op::move ? std::make_error_code(std::errc::permission_denied)
                                       : std::error_code{};
    });
    EXPECT_THROW(trash::moveToTrash(root_ / "Film.mkv"), fs::filesystem_error);
    EXPECT_EQ(readFile(root_ / "Film.mkv"), "original");
    // is_empty throws for a folder that does not exist, so this also shows that the info folder
    // had been made before the move failed.
    EXPECT_TRUE(fs::is_empty(homeTrash() / "info"));
}

TEST_F(TrashTest, ATrashThatIsNotAFolderIsReportedAsSuch) {
    writeFile(root_ / "Film.mkv", "original");
    // The trash itself, or one of its two folders, is a plain file.
    for (const fs::path& blocked : {homeTrash(), homeTrash() / "files", homeTrash() / "info"}) {
        SCOPED_TRACE(blocked.string());
        // Each round starts without a trash, so exactly one path is blocked. The item itself stays
        // in place from round to round, since no attempt may move it.
        fs::remove_all(homeTrash());
        writeFile(blocked, "not a folder");
        try {
            trash::moveToTrash(root_ / "Film.mkv");
            // Reached only if moveToTrash returns normally; without this line a wrong success
            // would pass the first check unnoticed.
            ADD_FAILURE() << "trashed into a file";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::not_a_directory);
            EXPECT_EQ(platform::errorDescription(error), "Ein Teil des Pfads ist kein Ordner.");
        }
        EXPECT_EQ(readFile(root_ / "Film.mkv"), "original");
    }
}

TEST_F(TrashTest, MissingItemThrows) {
    EXPECT_THROW(trash::moveToTrash(root_ / "nothing.mkv"), fs::filesystem_error);
}

// With user id 1000 the choice is between .Trash/1000, inside a folder shared by all users, and
// .Trash-1000, directly on the volume. The shared one counts only if .Trash is a real folder with
// the sticky bit, which stops users from removing each other's entries. Otherwise the code falls
// back to the second without an error.
TEST_F(TrashTest, VolumeTrashChoosesSharedStickyFolderOrOwnFolder) {
    std::string uid = std::to_string(::getuid());
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& top);
        const char* expected; // relative to the top
    };
    const Case cases[] = {
        {"no .Trash", [](const fs::path&) {}, ".Trash-"},
        {"sticky .Trash",
         [](const fs::path& top) {
             fs::create_directory(top / ".Trash");
             fs::permissions(top / ".Trash", fs::perms::all | fs::perms::sticky_bit);
         },
         ".Trash/"},
        {".Trash without sticky bit", [](const fs::path& top) { fs::create_directory(top / ".Trash"); },
         ".Trash-"},
        {".Trash as a symlink to a sticky folder",
         [](const fs::path& top) {
             // The target has all the right permissions, so the row passes only if .Trash itself
             // is looked at without following the link.
             fs::create_directory(top / "elsewhere");
             fs::permissions(top / "elsewhere", fs::perms::all | fs::perms::sticky_bit);
             fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
         },
         ".Trash-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top;
        c.prepare(top.path());
        trash::Location location = trash::volumeTrash(top.path());
        EXPECT_EQ(location.root, top / (std::string(c.expected) + uid));
        EXPECT_EQ(location.topDir, top.path());
        EXPECT_TRUE(fs::is_directory(location.root));
    }
}

TEST_F(TrashTest, VolumeTrashRefusesAForeignPerUserFolder) {
    TempDir top;
    // The link leads to an existing folder of the same user, so neither a missing target nor a
    // wrong owner explains the error: the link itself is refused. There is no further folder to
    // fall back to, hence the exception.
    fs::create_directory_symlink(root_.path(), top / (".Trash-" + std::to_string(::getuid())));
    EXPECT_THROW(trash::volumeTrash(top.path()), fs::filesystem_error);
}

// The volume trash for real needs a second file system; the shared-memory tmpfs is one on most machines.
TEST_F(TrashTest, ItemOnAnotherVolumeGoesToThatVolumesTrashWithRelativePath) {
    struct stat shm {
    }, data{};
    // If both paths are on one device, the item would rightly go to the home trash and the checks
    // below would not apply, so the test is skipped instead of failing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(paths_.dataHome.c_str(), &data) != 0 ||
        shm.st_dev == data.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/shm on a volume of its own: volume trash not tried for real";
    }
    std::string pattern = "/dev/shm/quorrin-trash-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so the pattern is a modifiable
    // string and is read again afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path folder = pattern;
    writeFile(folder / "Film.mkv", "original");

    fs::path trashed = trash::moveToTrash(folder / "Film.mkv");

    trash::Location location = trash::locationFor(trashed);
    EXPECT_EQ(location.topDir, fs::path("/dev/shm"));
    EXPECT_EQ(trashed.parent_path(), location.root / "files");
    EXPECT_EQ(readFile(trashed), "original");
    fs::path info = location.root / "info" / (trashed.filename().string() + ".trashinfo");
    // On a volume trash the path is relative to the top folder: it starts with the name of the
    // temporary folder, not with /dev/shm, so it stays right when the volume is mounted elsewhere.
    EXPECT_EQ(pathLine(info), trash::encodePath(folder.filename().string()) + "/Film.mkv");
    EXPECT_FALSE(fs::exists(homeTrash()));
    // This trash lies outside the isolated root and may hold other items of the user, so just the
    // two entries made here are removed, not the trash folder.
    fs::remove(trashed);
    fs::remove(info);
    fs::remove_all(folder);
}

// Encoding works byte by byte with upper-case hex digits: ö is C3 B6 and becomes %C3%B6. A percent
// sign is encoded too, or a name that really contains "%20" would read back as a space. Bytes that
// are not UTF-8 go through the same way, so such a name is not lost.
TEST(TrashPathEncoding, KeepsUnreservedAndSlashesEncodesTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/a/Film_1-2.~x", "/home/a/Film_1-2.~x"},
        {"/a b/c#d?e", "/a%20b/c%23d%3Fe"},
        {"/Größe", "/Gr%C3%B6%C3%9Fe"},
        {"/x%y", "/x%25y"},
        {std::string("/bad\xff"), "/bad%FF"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(trash::encodePath(in), out) << in;
    }
}

} // namespace

namespace {

TEST_F(TrashTest, RestorePutsTheItemBackAndDropsItsInfo) {
    writeFile(root_ / "Film.mkv", "original");
    fs::path trashed = trash::moveToTrash(root_ / "Film.mkv");
    writeFile(root_ / "Film.mkv", "someone else's");
    // Restoring never replaces a file that has taken the name meanwhile. It fails and leaves both
    // files alone, so the same call can succeed once the name is free.
    EXPECT_THROW(trash::restore(trashed, root_ / "Film.mkv"), fs::filesystem_error);
    EXPECT_EQ(readFile(root_ / "Film.mkv"), "someone else's");
    EXPECT_EQ(readFile(trashed), "original");

    fs::remove(root_ / "Film.mkv");
    trash::restore(trashed, root_ / "Film.mkv");
    EXPECT_EQ(readFile(root_ / "Film.mkv"), "original");
    EXPECT_TRUE(fs::is_empty(homeTrash() / "info"));
    EXPECT_TRUE(fs::is_empty(homeTrash() / "files"));
}

// A power cut after trashing must find the item in the trash or in its folder: both folders, and
// the info folder before the move, are flushed.
TEST_F(TrashTest, FlushesTheInfoFolderBeforeAndBothFoldersAfterTheMove) {
    fs::path film = root_ / "Filme" / "Film.mkv";
    writeFile(film, "original");
    std::vector<std::pair<fileops::Op, fs::path>> steps;
    // Records each step and answers with an empty error code, which lets the real operation go
    // ahead.
    fileops::setFaultHook([&](fileops::Op op, const fs::path& path) {
        steps.emplace_back(op, path);
        return std::error_code();
    });
    trash::moveToTrash(film);
    fileops::clearFaultHook();
    // Gives the position of the first matching step, or -1 if it did not happen.
    auto at = [&](fileops::Op op, const fs::path& path) {
        auto it = std::find(steps.begin(), steps.end(), std::make_pair(op, path));
        return it == steps.end() ? -1 : static_cast<int>(it - steps.begin());
    };
    int move = at(fileops::Op::move, film);
    ASSERT_GE(move, 0);
    // Needed beside the next check: a flush that never happened gives -1, which is also less than
    // the position of the move.
    EXPECT_GE(at(fileops::Op::sync, homeTrash() / "info"), 0);
    EXPECT_LT(at(fileops::Op::sync, homeTrash() / "info"), move);
    EXPECT_GT(at(fileops::Op::sync, homeTrash() / "files"), move);
    EXPECT_GT(at(fileops::Op::sync, fs::weakly_canonical(root_ / "Filme")), move);
}

// An item put back (another program's file that took the name) is back for good before the caller
// goes on: both folders are flushed after the move.
TEST_F(TrashTest, RestoreFlushesBothFoldersAfterTheMove) {
    fs::path film = root_ / "Filme" / "Film.mkv";
    writeFile(film, "original");
    fs::path trashed = trash::moveToTrash(film);
    std::vector<std::pair<fileops::Op, fs::path>> steps;
    fileops::setFaultHook([&](fileops::Op op, const fs::path& path) {
        // Paths are resolved on recording and again on lookup, so it does not matter whether a
        // step was reported with the path as given or with its links resolved.
        steps.emplace_back(op, fs::weakly_canonical(path));
        return std::error_code();
    });
    trash::restore(trashed, film);
    fileops::clearFaultHook();
    auto at = [&](fileops::Op op, const fs::path& path) {
        auto it = std::find(steps.begin(), steps.end(), std::make_pair(op, fs::weakly_canonical(path)));
        return it == steps.end() ? -1 : static_cast<int>(it - steps.begin());
    };
    int move = at(fileops::Op::move, trashed);
    ASSERT_GE(move, 0);
    // Without a flush the position is -1 and this fails too, so no separate check for its presence
    // is needed.
    EXPECT_GT(at(fileops::Op::sync, trashed.parent_path()), move);
    EXPECT_GT(at(fileops::Op::sync, film.parent_path()), move);
}

// A crash between writing the info file and the move leaves an info file without item. Only ours,
// and only while the item is missing, are removed.
TEST_F(TrashTest, InfoFilesOfOursWithoutTheirItemAreRemoved) {
    fs::path kept = root_ / "Filme" / "Bleibt.mkv";
    writeFile(kept, "x");
    // Makes the trash folders and a complete pair, item and info, which the clean-up has to leave
    // alone.
    trash::moveToTrash(kept);
    fs::path orphan = homeTrash() / "info" / "Weg.mkv.trashinfo";
    writeFile(orphan, "[Trash Info]\nPath=/x/Weg.mkv\nDeletionDate=2026-01-01T00:00:00\nX-Quorrin=1\n");
    fs::path foreign = homeTrash() / "info" / "Fremd.mkv.trashinfo";
    // Differs from the orphan in lacking the X-Quorrin line. Its item is missing as well, so that
    // line decides that the file stays.
    writeFile(foreign, "[Trash Info]\nPath=/x/Fremd.mkv\nDeletionDate=2026-01-01T00:00:00\n");

    auto location = trash::existingLocationFor(root_ / "Filme");
    // Stops the test if no trash was found, because the next line dereferences the result.
    ASSERT_TRUE(location);
    EXPECT_EQ(trash::removeInfoWithoutItem(*location), std::vector<fs::path>{orphan});
    EXPECT_TRUE(fs::exists(homeTrash() / "info" / "Bleibt.mkv.trashinfo"));
    EXPECT_TRUE(fs::exists(foreign));
}

// Where the file system cannot make unnamed files (shares, FAT), the info file is written under a
// hidden temporary name and moved into place; a temporary left by a crash goes once it is old.
TEST_F(TrashTest, WithoutUnnamedFilesTheInfoIsWrittenAsideAndStaleTemporariesGo) {
    bool refused = false;
    fileops::setFaultHook([&](fileops::Op op, const fs::path& path) {
        // Fails one write only. The flag lets the second attempt through, so the move can still
        // succeed by the other way, and it shows later that the refusal really took place.
        if (op == fileops::Op::write && path.extension() == ".trashinfo" && !refused) {
            refused = true; // the first attempt: as if O_TMPFILE were not supported
            return std::make_error_code(std::errc::operation_not_supported);
        }
        return std::error_code();
    });
    fs::path film = root_ / "Filme" / "Film.mkv";
    writeFile(film, "original");
    trash::moveToTrash(film);
    fileops::clearFaultHook();
    EXPECT_TRUE(refused);
    EXPECT_NE(readFile(homeTrash() / "info" / "Film.mkv.trashinfo").find("X-Quorrin=1\n"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(homeTrash() / "info")) {
        names.push_back(entry.path().filename().string());
    }
    // The folder holds the final name and nothing else, so the temporary was renamed and not
    // copied.
    EXPECT_EQ(names, std::vector<std::string>{"Film.mkv.trashinfo"});

    const fs::path fresh = homeTrash() / "info" / ".1b2c.quorrin-trashinfo";
    const fs::path stale = homeTrash() / "info" / ".3d4e.quorrin-trashinfo";
    writeFile(fresh, "being written");
    writeFile(stale, "");
    // Sets the modification time back by an hour, which makes this temporary old enough to go; the
    // other one has just been written and stays.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto location = trash::existingLocationFor(root_ / "Filme");
    ASSERT_TRUE(location);
    EXPECT_EQ(trash::removeInfoWithoutItem(*location), std::vector<fs::path>{stale});
    EXPECT_TRUE(fs::exists(fresh)) << "another trash operation may still be writing it";
}

} // namespace
