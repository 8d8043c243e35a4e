// What crashed runs leave behind, one kind of leftover each, and what start-up and scan clean-up do
// with them.
#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "engine/publish/Publishing.h"
#include "engine/tools/Prober.h"
#include "platform/InstanceLock.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class RunLeftovers : public testsupport::IsolatedPathsTest {
protected:
    std::string logText() {
        Log::flush();
        return fs::exists(paths_.logFile()) ? readFile(paths_.logFile()) : "";
    }
    bool logged(const fs::path& removed) { return logText().find("] Rest entfernt: " + removed.string() + "\n") != std::string::npos; }
};

// Holds a file open, as an encode that outlived its run does.
class OpenFile {
public:
    explicit OpenFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    int fd_;
};

TEST_F(RunLeftovers, StartUpRemovesStaleWorkFoldersButNeverOneInUse) {
    const fs::path work = ConversionJob::localWorkRoot();
    writeFile(work / "stale" / "Film.mkv", "half an encode");
    writeFile(work / "held" / "Film.mkv", "a running job's encode");
    writeFile(work / "written" / "Film.mkv", "an encode that outlived its run");
    platform::HeldLock job(work / "held" / ".in-use");
    OpenFile ffmpeg(work / "written" / "Film.mkv");

    ConversionJob::cleanLocalWork();

    EXPECT_FALSE(fs::exists(work / "stale"));
    EXPECT_TRUE(logged(work / "stale"));
    EXPECT_EQ(readFile(work / "held" / "Film.mkv"), "a running job's encode");
    EXPECT_EQ(readFile(work / "written" / "Film.mkv"), "an encode that outlived its run");
}

TEST_F(RunLeftovers, StartUpRemovesTrashInfoOfOursWhoseItemNeverArrived) {
    const fs::path info = paths_.dataHome / "Trash" / "info" / "Film.mkv.trashinfo";
    writeFile(info, "[Trash Info]\nPath=/x/Film.mkv\nDeletionDate=2026-01-01T00:00:00\nX-Quorrin=1\n");
    fs::create_directories(paths_.dataHome / "Trash" / "files");
    ConversionJob::cleanLocalWork();
    EXPECT_FALSE(fs::exists(info));
    EXPECT_TRUE(logged(info));
}

// A program killed between creating an info file and writing it leaves it empty: it names nothing
// and goes, unless its item is there.
TEST_F(RunLeftovers, StartUpRemovesEmptyTrashInfoWithoutItem) {
    const fs::path trash = paths_.dataHome / "Trash";
    writeFile(trash / "info" / "Leer.mkv.trashinfo", "");
    // Left an hour ago; a fresh empty one may belong to another program's trash operation under way.
    fs::last_write_time(trash / "info" / "Leer.mkv.trashinfo", fs::file_time_type::clock::now() - std::chrono::hours(1));
    writeFile(trash / "info" / "Frisch.mkv.trashinfo", "");
    writeFile(trash / "info" / "Da.mkv.trashinfo", "");
    writeFile(trash / "files" / "Da.mkv", "an item");
    writeFile(trash / "info" / "Fremd.mkv.trashinfo", "[Trash Info]\nPath=/x/Fremd.mkv\nDeletionDate=2026-01-01T00:00:00\n");
    ConversionJob::cleanLocalWork();
    EXPECT_FALSE(fs::exists(trash / "info" / "Leer.mkv.trashinfo"));
    EXPECT_TRUE(logged(trash / "info" / "Leer.mkv.trashinfo"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Da.mkv.trashinfo"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Frisch.mkv.trashinfo")) << "perhaps being written now";
    EXPECT_TRUE(fs::exists(trash / "info" / "Fremd.mkv.trashinfo")) << "another program's";
}

TEST_F(RunLeftovers, ScanRemovesEmptyOutputFoldersOfOursAndKeepsThoseWithFilesAndTheUsers) {
    const fs::path library = root_ / "Filme";
    const fs::path output = ConversionJob::outputRoot(library);
    fs::create_directories(library);
    // What crashed jobs made and left (their folders in use end with the crash).
    { Publishing::FolderUse job(output / "Serie" / "Staffel 1"); }
    { Publishing::FolderUse job(output / "Andere" / "leer"); }
    writeFile(output / "Andere" / "Film.mkv", "a finished result");
    fs::create_directories(output / "Andere" / "Sammlung"); // the user's own, empty for now

    ConversionJob::removeRunLeftovers(library);

    EXPECT_FALSE(fs::exists(output / "Serie"));
    EXPECT_FALSE(fs::exists(output / "Andere" / "leer"));
    EXPECT_EQ(readFile(output / "Andere" / "Film.mkv"), "a finished result");
    EXPECT_TRUE(fs::is_directory(output / "Andere" / "Sammlung"));
    EXPECT_TRUE(logged(output / "Serie" / "Staffel 1"));
    EXPECT_TRUE(logged(output / "Serie"));

    fs::remove(output / "Andere" / "Film.mkv");
    fs::remove(output / "Andere" / "Sammlung");
    ConversionJob::removeRunLeftovers(library);
    EXPECT_FALSE(fs::exists(output)) << "an output root with nothing in it goes too";
    EXPECT_TRUE(fs::exists(library));
}

TEST_F(RunLeftovers, ScanNeverRemovesATemporaryFileStillOpenInALiveProcess) {
    const fs::path library = root_ / "Filme";
    const fs::path written = library / ".Film.quorrin-tmp.1A2B3C4D.mkv";
    const fs::path stale = library / ".Alt.quorrin-tmp.5E6F7A8B.mkv";
    writeFile(written, "still being written");
    writeFile(stale, "left by a crash");
    {
        OpenFile ffmpeg(written);
        EXPECT_EQ(Prober::removeLeftovers(library), 1);
        EXPECT_TRUE(fs::exists(written));
        EXPECT_FALSE(fs::exists(stale));
    }
    EXPECT_EQ(Prober::removeLeftovers(library), 1);
    EXPECT_FALSE(fs::exists(written));
}

} // namespace
