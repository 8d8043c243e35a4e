// Which output folders count as made by this program: only those it made itself, recorded so that no
// folder of the user's ever passes for one, whatever became of the record.
#include "engine/publish/CreatedFolders.h"

#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "engine/publish/Publishing.h"
#include "platform/ChildProcess.h"
#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class CreatedFoldersTest : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override {
        IsolatedPathsTest::SetUp();
        library = root_ / "Filme";
        output = ConversionJob::outputRoot(library);
        fs::create_directories(library);
    }
    void TearDown() override {
        fileops::clearFaultHook();
        IsolatedPathsTest::TearDown();
    }

    std::string logText() {
        Log::flush();
        return fs::exists(paths_.logFile()) ? readFile(paths_.logFile()) : "";
    }
    // In the log after its first `from` bytes.
    std::size_t logLinesWith(const std::string& text, std::size_t from = 0) {
        const std::string log = logText().substr(from);
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
    fs::path recordFile() const { return paths_.dataFolder() / "angelegte-ordner.json"; }

    fs::path library;
    fs::path output;
};

// On ext4 the folders made again get the very inode numbers of the deleted ones.
TEST_F(CreatedFoldersTest, FoldersTheUserMakesAgainAfterDeletingOursAreNotOurs) {
    { Publishing::FolderUse job(output / "Serie" / "Staffel 1"); }
    fs::remove_all(output);
    // A later tick of the file system's clock, as any user takes to make them again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::create_directories(output / "Serie" / "Staffel 1");

    ConversionJob::removeRunLeftovers(library);

    EXPECT_TRUE(fs::is_directory(output / "Serie" / "Staffel 1"));
    EXPECT_EQ(logLinesWith("Rest entfernt"), 0u);
}

// The record as an earlier power cut or an earlier version left it: only a folder that matches in
// every mark the record holds is ours.
TEST_F(CreatedFoldersTest, AFolderIsOursOnlyWhenItsRecordMatchesItsBirthTime) {
    struct Case {
        const char* what;
        void (*edit)(nlohmann::json& record);
        bool ours;
    };
    const Case cases[] = {
        {"as recorded", [](nlohmann::json&) {}, true},
        {"another folder's birth time (its inode number handed out again)",
         [](nlohmann::json& r) { r["bornNs"] = r["bornNs"].get<std::int64_t>() - 1'000'000'000; }, false},
        {"recorded before birth times were kept", [](nlohmann::json& r) { r.erase("bornNs"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(output);
        { Publishing::FolderUse job(output / "leer"); }
        nlohmann::json records = nlohmann::json::parse(readFile(recordFile()));
        ASSERT_EQ(records.size(), 2u);
        for (auto& record : records) {
            ASSERT_TRUE(record.contains("bornNs")) << "this file system tells no birth times";
            c.edit(record);
        }
        writeFile(recordFile(), records.dump());

        ConversionJob::removeRunLeftovers(library);

        EXPECT_EQ(fs::exists(output / "leer"), !c.ours);
    }
}

TEST_F(CreatedFoldersTest, TheScanForgetsFoldersGoneFromItsOutputTreeAndKeepsTheRest) {
    const fs::path other = ConversionJob::outputRoot(root_ / "Andere");
    { Publishing::FolderUse job(output / "Serie" / "Staffel 1"); }
    { Publishing::FolderUse job(other / "Serie"); }
    fs::remove_all(output / "Serie");
    writeFile(output / "Film.mkv", "a finished result");

    ConversionJob::removeRunLeftovers(library);
    std::vector<fs::path> kept = CreatedFolders::recorded();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<fs::path>{other, other / "Serie", output}));

    fs::remove_all(output); // the whole tree, by the user
    ConversionJob::removeRunLeftovers(library);
    kept = CreatedFolders::recorded();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<fs::path>{other, other / "Serie"}));
}

// Whatever lies at the record's name, a job makes its folders, the clean-up goes on without
// removing anything, the log says it once, and nothing of what lay there is lost.
TEST_F(CreatedFoldersTest, AnUnreadableRecordMeansNothingIsOursAndJobsGoOn) {
    struct Case {
        const char* what;
        bool folder;    // a folder at the record's name, holding a file
        bool readError; // the file is there, but reading it fails
    };
    for (const Case& c : {Case{"a folder at its name", true, false}, Case{"not JSON", false, false},
                          Case{"a read error", false, true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths_.dataFolder());
        fs::remove_all(output);
        const std::size_t logStart = logText().size();
        fs::create_directories(output / "Eigener"); // the user's, empty
        const std::string content = c.folder ? "in a folder" : "[{\"path\": ";
        writeFile(c.folder ? recordFile() / "inhalt" : recordFile(), content);
        if (c.readError) {
            fileops::setFaultHook([this](fileops::Op op, const fs::path& path) {
                return op == fileops::Op::read && path == recordFile()
                           ? std::make_error_code(std::errc::io_error)
                           : std::error_code();
            });
        }

        EXPECT_NO_THROW({ Publishing::FolderUse job(output / "Serie"); });
        EXPECT_TRUE(fs::is_directory(output / "Serie"));
        EXPECT_NO_THROW(ConversionJob::removeRunLeftovers(library));
        EXPECT_TRUE(fs::is_directory(output / "Eigener"));
        fileops::clearFaultHook();

        EXPECT_EQ(logLinesWith("Liste der angelegten Ordner", logStart), 1u) << logText();
        bool kept = false;
        for (const fs::path& file : testsupport::filesBelow(paths_.dataFolder())) {
            kept = kept || (fs::is_regular_file(file) && readFile(file) == content);
        }
        EXPECT_TRUE(kept) << "what lay at the record's name is gone";
    }
}

// Two instances (another user session, or one started while the first quits) each make folders.
TEST_F(CreatedFoldersTest, TwoInstancesMakingFoldersAtOnceKeepEachOthersRecords) {
    constexpr int kEach = 120;
    std::vector<std::vector<fs::path>> folders(2);
    platform::ChildProcess::Options options[2];
    for (int instance = 0; instance < 2; ++instance) {
        options[instance].executable = testsupport::fakesDir() / "folder_maker";
        options[instance].environment = {{"XDG_DATA_HOME", paths_.dataHome.string()},
                                         {"XDG_STATE_HOME", paths_.stateHome.string()},
                                         {"XDG_CACHE_HOME", paths_.cacheHome.string()},
                                         {"XDG_CONFIG_HOME", paths_.configHome.string()},
                                         {"XDG_RUNTIME_DIR", paths_.runtimeDir.string()}};
        for (int i = 0; i < kEach; ++i) {
            folders[instance].push_back(output / ("Instanz " + std::to_string(instance)) / std::to_string(i));
            options[instance].arguments.push_back(folders[instance].back().string());
        }
    }
    platform::ChildProcess first(options[0]);
    platform::ChildProcess second(options[1]);
    ASSERT_EQ(first.wait(), 0) << first.takeStderr();
    ASSERT_EQ(second.wait(), 0) << second.takeStderr();

    int lost = 0;
    for (const auto& made : folders) {
        for (const fs::path& folder : made) {
            ASSERT_TRUE(fs::is_directory(folder));
            lost += CreatedFolders::isOurs(folder) ? 0 : 1;
        }
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * kEach;
}

} // namespace
