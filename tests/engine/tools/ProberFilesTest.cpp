/*
 * Checks the parts of Prober that work on folders: finding videos, clearing away leftover work
 * files, and shortening paths for display. Each test lays out a small tree of real files, links
 * and folders in its own temporary folder, makes the call and compares the result with a
 * hand-written list. The leftover tests also read the log, which has to be flushed first, and one
 * of them makes a deletion fail through a process-wide hook that must be cleared again.
 */
#include "engine/media/Log.h"
#include "engine/tools/Prober.h"
#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

// The found files as paths relative to the root, in their order.
std::vector<std::string> relativeNames(const std::vector<fs::path>& files, const fs::path& root) {
    // Works on the text of the paths alone and resolves no links, so root has to be spelled as it
    // was passed to findVideos. The order is kept, which lets one comparison check both the
    // selection and the sorting.
    std::vector<std::string> names;
    for (const fs::path& file : files) {
        names.push_back(file.lexically_relative(root).string());
    }
    return names;
}

TEST(ProberFiles, FindsRegularVideoFilesOnly) {
    TempDir dir;
    // The names below cover the rules one by one: the extension counts in any case (A.MKV), only
    // the last one counts (x.mkv.part is out), a bare "mkv" has none, and hidden files and the
    // contents of hidden folders are left out. Folders such as clip.mp4 and Paket.app are entered
    // like others but not listed themselves.
    fs::path root = dir / "Filme";
    for (const char* name :
         {"A.MKV", "b.mp4", "notes.txt", ".hidden.mkv", ".versteckt/x.mkv", "Serie/Teil.M2TS",
          "Serie/clip.3gp", "Serie/Staffel/folge.webm", "x.mkv.part", "mkv", "clip.mp4/innen.avi",
          "ohne Punkt", "Umlaut/Übersicht.mov", "Paket.app/x.mov"}) {
        writeFile(root / name, "x");
    }
    fs::create_directory(root / "leer.mkv");                     // a folder with a video name
    fs::create_symlink(root / "b.mp4", root / "verknuepft.mkv"); // a link to a video
    writeFile(dir / "Anderswo" / "draussen.mkv", "x");
    fs::create_directory_symlink(dir / "Anderswo", root / "Link"); // a link to a folder
    // Asserted, because without the pipe the test would pass without having checked this case.
    ASSERT_EQ(::mkfifo((root / "rohr.mkv").c_str(), 0600), 0);     // not a regular file

    // Case is ignored in the order too: clip, Staffel, Teil. Comparing bytes would put both
    // capitals before clip.
    EXPECT_EQ(
        relativeNames(Prober::findVideos(root), root),
        (std::vector<std::string>{"A.MKV", "b.mp4", "clip.mp4/innen.avi", "Paket.app/x.mov", "Serie/clip.3gp",
                                  "Serie/Staffel/folge.webm", "Serie/Teil.M2TS", "Umlaut/Übersicht.mov"}));
}

TEST(ProberFiles, SortsLikeTheFileManager) {
    TempDir dir;
    // Three rules meet here. Runs of digits compare by value, so 2 comes before 10; case does not
    // matter, so "episode 1" precedes "Episode 2"; and Ä sorts with A, between a/2.mkv and
    // b/1.mkv, where its UTF-8 bytes would put it behind Zebra.
    for (const char* name : {"Folge 10.mkv", "Folge 2.mkv", "episode 1.mkv", "Episode 2.mkv", "Ärger.mkv",
                             "Zebra.mkv", "b/1.mkv", "a/2.mkv"}) {
        writeFile(dir / name, "x");
    }
    EXPECT_EQ(relativeNames(Prober::findVideos(dir.path()), dir.path()),
              (std::vector<std::string>{"a/2.mkv", "Ärger.mkv", "b/1.mkv", "episode 1.mkv", "Episode 2.mkv",
                                        "Folge 2.mkv", "Folge 10.mkv", "Zebra.mkv"}));
}

TEST(ProberFiles, FindsNothingInAMissingFolderOrAFile) {
    TempDir dir;
    writeFile(dir / "film.mkv", "x");
    // Neither case throws: a root that is missing or is no folder counts as an empty one.
    EXPECT_TRUE(Prober::findVideos(dir / "fehlt").empty());
    EXPECT_TRUE(Prober::findVideos(dir / "film.mkv").empty());
}

TEST(ProberFiles, FollowsARootGivenAsASymbolicLink) {
    TempDir dir;
    writeFile(dir / "echt" / "film.mkv", "x");
    fs::create_directory_symlink(dir / "echt", dir / "link");
    // Links inside the tree are not followed, but the root itself is. The result keeps the
    // spelling of the link and does not switch to "echt".
    EXPECT_EQ(Prober::findVideos(dir / "link"), (std::vector<fs::path>{dir / "link" / "film.mkv"}));
}

TEST(ProberFiles, PassesOverFoldersThatCannotBeRead) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not keep root out";
    }
    TempDir dir;
    writeFile(dir / "offen.mkv", "x");
    writeFile(dir / "zu" / "geheim.mkv", "x");
    // Without any permission the folder cannot be listed, even by its owner. The search has to go
    // on with the rest and must not throw.
    fs::permissions(dir / "zu", fs::perms::none);
    EXPECT_EQ(relativeNames(Prober::findVideos(dir.path()), dir.path()),
              (std::vector<std::string>{"offen.mkv"}));
    // Given back because a folder that cannot be listed cannot be emptied, and so not deleted
    // either.
    fs::permissions(dir / "zu", fs::perms::owner_all);
}

// The tests below read the log at Log::url(), and the first counts its lines, so each has to start
// with an empty log.
class ProberLeftovers : public testsupport::IsolatedPathsTest {};

TEST_F(ProberLeftovers, RemovesHiddenTemporaryAndUploadFilesAndLogsEach) {
    TempDir dir;
    fs::path root = dir / "Filme";
    // A leftover begins with a dot and either carries ".quorrin-tmp." in its name or ends in
    // ".quorrin-upload". Hidden folders are searched here, unlike in findVideos.
    const std::vector<std::string> leftovers = {".Film.quorrin-tmp.mkv", ".Film.mkv.quorrin-upload",
                                                "Serie/.Teil 1.quorrin-tmp.mp4",
                                                ".versteckt/.x.quorrin-upload"};
    // Near misses that must survive: the first is hidden but has another ending, the second lacks
    // the leading dot, the third has more text after the upload ending.
    const std::vector<std::string> kept = {".Film.mkv.quorrin-original", "Film.quorrin-tmp.mkv",
                                           ".Film.quorrin-upload.bak",   "Film.mkv",
                                           "Serie/Teil 1.mp4",           ".versteckt/y.mkv"};
    for (const auto& name : leftovers) {
        writeFile(root / name, "rest");
    }
    for (const auto& name : kept) {
        writeFile(root / name, "bleibt");
    }
    writeFile(root / ".alt.quorrin-tmp.d" / "innen" / "datei", "rest"); // a leftover folder goes whole
    writeFile(dir / "Anderswo" / ".fremd.quorrin-tmp.mkv", "nicht unseres");
    fs::create_directory_symlink(dir / "Anderswo", root / "Link");

    // Four files and one folder; the file inside that folder is not counted separately.
    EXPECT_EQ(Prober::removeLeftovers(root), 5);
    for (const auto& name : leftovers) {
        EXPECT_FALSE(fs::exists(root / name)) << name;
    }
    EXPECT_FALSE(fs::exists(root / ".alt.quorrin-tmp.d"));
    for (const auto& name : kept) {
        EXPECT_TRUE(fs::exists(root / name)) << name;
    }
    EXPECT_TRUE(fs::exists(dir / "Anderswo" / ".fremd.quorrin-tmp.mkv"))
        << "followed a link out of the folder";

    // Entries still waiting to be written would be missing from the file without this.
    Log::flush();
    std::string log = testsupport::readFile(Log::url());
    for (const auto& name : leftovers) {
        // The bracket before and the line break after the text pin down the whole message, so a
        // shortened or extended path would not match.
        EXPECT_NE(log.find("] Rest entfernt: " + (root / name).string() + "\n"), std::string::npos) << name;
    }
    // The four files above and the folder, one line each, and nothing else.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);

    EXPECT_EQ(Prober::removeLeftovers(root), 0);
    EXPECT_EQ(Prober::removeLeftovers(dir / "fehlt"), 0);
}

TEST_F(ProberLeftovers, DoesNotCountWhatItCannotDelete) {
    TempDir dir;
    writeFile(dir / "fest" / ".a.quorrin-upload", "rest");
    writeFile(dir / ".b.quorrin-upload", "rest");
    // An empty error code lets the operation go ahead, so only deletions directly inside "fest"
    // fail.
    platform::fileops::setFaultHook([&](platform::fileops::Op op, const fs::path& path) {
        return op == platform::fileops::Op::remove && path.parent_path() == dir / "fest"
                   ? std::make_error_code(std::errc::permission_denied)
                   : std::error_code();
    });
    int removed = Prober::removeLeftovers(dir.path());
    // Cleared before the expectations, since the hook refers to the local dir and would otherwise
    // affect later tests.
    platform::fileops::clearFaultHook();
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(fs::exists(dir / "fest" / ".a.quorrin-upload"));
    EXPECT_FALSE(fs::exists(dir / ".b.quorrin-upload"));
    Log::flush();
    // A line saying the file was removed would be false here, so the failed deletion must not
    // leave one.
    EXPECT_EQ(testsupport::readFile(Log::url()).find(".a.quorrin-upload"), std::string::npos);
}

TEST(ProberFiles, RelativePaths) {
    TempDir dir;
    fs::path root = dir / "Filme";
    writeFile(root / "Serie" / "Teil 1.mkv", "x");
    writeFile(dir / "Filme2" / "Serie" / "Teil 1.mkv", "x");
    fs::create_directory_symlink(root, dir / "Verknüpfung");
    struct Case {
        fs::path file;
        fs::path root;
        std::string expected;
    };
    // A file below the root gives the rest of its path, anything else only its file name. Whole
    // components are compared after links and dots are resolved on both sides: Filme2 begins with
    // the text "Filme" but is another folder, so its file comes out as "Teil 1.mkv" without
    // "Serie".
    const Case cases[] = {
        {root / "Serie" / "Teil 1.mkv", root, "Serie/Teil 1.mkv"},
        {root, root, ""},
        {root / "Serie" / "Teil 1.mkv", root.string() + "/", "Serie/Teil 1.mkv"},
        {root / "Serie" / ".." / "Serie" / "." / "Teil 1.mkv", root, "Serie/Teil 1.mkv"},
        {dir / "Verknüpfung" / "Serie" / "Teil 1.mkv", root, "Serie/Teil 1.mkv"},
        {root / "Serie" / "Teil 1.mkv", dir / "Verknüpfung", "Serie/Teil 1.mkv"},
        {root / "Serie" / "neu.mkv", root, "Serie/neu.mkv"},           // need not exist
        {dir / "Filme2" / "Serie" / "Teil 1.mkv", root, "Teil 1.mkv"}, // a longer name is no parent
        {"/ganz/woanders/film.mkv", root, "film.mkv"},
        {dir / "filme" / "x.mkv", root, "x.mkv"}, // components compare case-sensitively
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prober::relativePath(c.file, c.root), c.expected) << c.file << " in " << c.root;
    }
}

} // namespace
