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
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class RunLeftovers : public testsupport::IsolatedPathsTest {
protected:
    // Flushes first, so that lines still waiting to be written are in the file when it is read. No
    // log file yet counts as an empty log.
    std::string logText() {
        Log::flush();
        return fs::exists(paths_.logFile()) ? readFile(paths_.logFile()) : "";
    }
    // The line feed after the path makes the match exact: an entry for "Serie/Staffel 1" does not
    // count as one for "Serie".
    bool logged(const fs::path& removed) { return logText().find("] Rest entfernt: " + removed.string() + "\n") != std::string::npos; }
};

// Holds a file open, as an encode that outlived its run does.
class OpenFile {
public:
    // Nothing is read; the open descriptor alone marks the file as in use. Copying is deleted
    // because two owners would close the same descriptor twice.
    explicit OpenFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    int fd_;
};

// Only "stale" has neither a held lock nor an open file. Both guards are locals that last until
// the end of the test, so they still hold during the clean-up; as unnamed temporaries they would
// be gone before it.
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

// The "files" folder exists but has no Film.mkv, so this entry describes an item that is not in
// the trash.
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

// A kill during a save leaves its temporary file beside the saved one. The record of made folders
// is saved only under its lock, which start-up holds, so each of its temporaries is stale; a
// settings store saves without one, so its temporaries go only when left long and open nowhere.
TEST_F(RunLeftovers, StartUpRemovesTheTemporariesOfItsOwnKilledSavesButNotOneBeingWritten) {
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path data = paths_.dataFolder();
    const fs::path config = paths_.configFolder();
    struct Case {
        fs::path file;
        bool old;
        bool open;
        bool removed;
    };
    const Case cases[] = {
        {data / ".angelegte-ordner.json.6F1C0B2E-0D5A-4C3B-9E1F-2A3B4C5D6E7F.tmp", false, false, true},
        {config / ".org.quorrin.Quorrin.json.0B5E8C1D-7A2F-4E3D-8C9B-1A2B3C4D5E6F.tmp", true, false, true},
        {config / ".org.quorrin.Quorrin.test.json.1C2D3E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F.tmp", true, false,
         true},
        {config / ".org.quorrin.Quorrin.json.2D3E4F5A-6B7C-4D8E-9F0A-1B2C3D4E5F6A.tmp", false, false, false},
        {config / ".org.quorrin.Quorrin.json.3E4F5A6B-7C8D-4E9F-8A1B-2C3D4E5F6A7B.tmp", true, true, false},
        {config / ".andere.json.4F5A6B7C-8D9E-4F0A-9B1C-2D3E4F5A6B7C.tmp", true, false, false},
        {config / "org.quorrin.Quorrin.json", true, false, false},
    };
    std::vector<std::unique_ptr<OpenFile>> writers;
    for (const Case& c : cases) {
        writeFile(c.file, "{\"settings\": ");
        if (c.old) {
            fs::last_write_time(c.file, longAgo);
        }
        if (c.open) {
            writers.push_back(std::make_unique<OpenFile>(c.file));
        }
    }

    ConversionJob::cleanLocalWork();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        EXPECT_EQ(fs::exists(c.file), !c.removed);
        EXPECT_EQ(logged(c.file), c.removed);
    }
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

// The first call counts 1, the stale file, although two names match. When the block ends, the
// descriptor is closed, and the same call then removes the other file.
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
