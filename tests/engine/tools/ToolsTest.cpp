#include "engine/tools/Tools.h"

#include "engine/tools/ToolError.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Four search folders in a temporary place, standing for the four fixed ones.
class ToolsTest : public ::testing::Test {
public:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            // The index is also the search rank: bin0 is looked at before bin3.
            folders_.push_back(dir_ / ("bin" + std::to_string(i)));
            fs::create_directories(folders_.back());
        }
        Tools::setSearchFolders(folders_);
    }
    // The search folders outlive the fixture object, so they are reset here; otherwise the test
    // for the installed ffmpeg could search temporary folders when it runs in the same process.
    void TearDown() override { Tools::setSearchFolders({}); }

    // An executable stand-in named `name` in folder `i`, answering the probes with `answers`.
    fs::path install(int i, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& answers = {}) {
        fs::path target = folders_[static_cast<std::size_t>(i)] / name;
        // copy_file throws when the target exists, so a name can be installed once per folder
        // until that folder is emptied.
        fs::copy_file(testsupport::fakesDir() / "probe_answers", target);
        for (const auto& [what, text] : answers) {
            testsupport::writeFile(target.string() + "." + what, text);
        }
        return target;
    }

    TempDir dir_;
    // Public because the setup lambdas reach it through a ToolsTest reference, which protected
    // access would not allow from a derived test class.
    std::vector<fs::path> folders_;
};

// Turns a ToolError into its message and a normal return into an empty string. Other exceptions,
// such as a launch error, pass through and fail the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolError& e) {
        return e.what();
    }
    return "";
}

TEST_F(ToolsTest, FindsEachProgramInTheFirstFolderThatHoldsAnExecutable) {
    struct Setup {
        const char* description;
        std::function<void(ToolsTest&)> arrange;
        // Both indices are set or both are empty. The checks below test only this one before they
        // dereference the two; empty means that an error is expected.
        std::optional<int> ffmpegFolder;
        std::optional<int> ffprobeFolder;
        std::string error;
    };
    // When both programs are missing, ffmpeg is the one reported.
    const std::string missingFfmpeg =
        "ffmpeg wurde nicht gefunden. Installation im Terminal: sudo apt install ffmpeg";
    const std::string missingFfprobe =
        "ffprobe wurde nicht gefunden. Installation im Terminal: sudo apt install ffmpeg";
    const Setup setups[] = {
        {"only ffprobe", [](ToolsTest& t) { t.install(0, "ffprobe"); }, {}, {}, missingFfmpeg},
        {"neither", [](ToolsTest&) {}, {}, {}, missingFfmpeg},
        {"only ffmpeg", [](ToolsTest& t) { t.install(3, "ffmpeg"); }, {}, {}, missingFfprobe},
        {"ffmpeg twice, ffprobe elsewhere",
         [](ToolsTest& t) {
             // Expects 1 and 2: the earlier ffmpeg wins over the one in folder 3, and ffprobe is
             // searched for separately, so the two may come from different folders.
             t.install(1, "ffmpeg");
             t.install(3, "ffmpeg");
             t.install(2, "ffprobe");
         },
         1, 2, ""},
        {"non-executable file first",
         [](ToolsTest& t) {
             fs::path plain = t.install(0, "ffmpeg");
             // All three execute bits go, since root may run a file that has any one of them.
             fs::permissions(plain, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                             fs::perm_options::remove);
             t.install(2, "ffmpeg");
             t.install(3, "ffprobe");
         },
         2, 3, ""},
        {"folder named ffmpeg first",
         [](ToolsTest& t) {
             // A directory normally carries execute bits too, so a check of permissions alone
             // would accept it.
             fs::create_directory(t.folders_[0] / "ffmpeg");
             t.install(1, "ffmpeg");
             t.install(1, "ffprobe");
         },
         1, 1, ""},
        {"symbolic link to an executable",
         [](ToolsTest& t) {
             fs::path real = t.install(3, "ffmpeg");
             // The expected path is the link in folder 0, not its target in folder 3.
             fs::create_symlink(real, t.folders_[0] / "ffmpeg");
             t.install(3, "ffprobe");
         },
         0, 3, ""},
    };
    for (const Setup& setup : setups) {
        // SetUp runs once for the whole table, so each case has to start from emptied folders;
        // leftovers would change what is found or make install throw.
        for (const fs::path& folder : folders_) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        setup.arrange(*this);
        // Stays empty when locate throws, which lets the checks below tell a result from an error.
        std::optional<Tools> tools;
        std::string error = errorOf([&] { tools = Tools::locate(); });
        EXPECT_EQ(error, setup.error) << setup.description;
        if (setup.ffmpegFolder) {
            ASSERT_TRUE(tools) << setup.description;
            EXPECT_EQ(tools->ffmpeg, folders_[static_cast<std::size_t>(*setup.ffmpegFolder)] / "ffmpeg")
                << setup.description;
            EXPECT_EQ(tools->ffprobe, folders_[static_cast<std::size_t>(*setup.ffprobeFolder)] / "ffprobe")
                << setup.description;
        }
    }
}

TEST_F(ToolsTest, ReadsCapabilitiesFromTheProbesStandardOutputOnly) {
    struct Case {
        const char* description;
        std::vector<std::pair<std::string, std::string>> answers;
        bool x265, svt, vmaf;
        std::string version;
    };
    const Case cases[] = {
        {"real-looking lists",
         {{"encoders", " V....D libx265              libx265 H.265 / HEVC (codec hevc)\n"
                       " V....D libsvtav1            SVT-AV1(Scalable Video Technology for AV1) encoder\n"},
          {"filters", " ... libvmaf           VV->V      Calculate the VMAF between two video streams.\n"},
          {"version", "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n"
                      "built with gcc 12\n"}},
         true,
         true,
         true,
         "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers"},
        {"words only in a description column",
         {{"encoders", " V....D hevc_vaapi   H.265 (unlike libx265)\n"}, {"filters", " vmafmotion\n"}},
         true,
         false,
         false,
         "ffmpeg"},
        {"case-sensitive",
         {{"encoders", "LIBX265 LibSvtAv1\n"}, {"filters", "LIBVMAF\n"}},
         false,
         false,
         false,
         "ffmpeg"},
        {"version after empty lines",
         {{"version", "\n\n  ffmpeg version N-1 \r\nzweite Zeile"}},
         false,
         false,
         false,
         "  ffmpeg version N-1 \r"},
        {"probes that print nothing (and exit 1)", {}, false, false, false, "ffmpeg"},
        {"empty version output", {{"version", "\n\n\n"}}, false, false, false, "ffmpeg"},
    };
    for (const Case& c : cases) {
        // Only folder 0 is used here; the other three stay empty from SetUp.
        fs::remove_all(folders_[0]);
        fs::create_directories(folders_[0]);
        install(0, "ffmpeg", c.answers);
        // Needs no answers, but without it locate would end with the error for a missing ffprobe.
        install(0, "ffprobe");
        Tools tools = Tools::locate();
        EXPECT_EQ(tools.hasX265, c.x265) << c.description;
        EXPECT_EQ(tools.hasSVTAV1, c.svt) << c.description;
        EXPECT_EQ(tools.hasVMAF, c.vmaf) << c.description;
        EXPECT_EQ(tools.version, c.version) << c.description;
    }
}

TEST_F(ToolsTest, PassesOnTheLaunchErrorOfAFoundProgram) {
    // Executable, but its interpreter does not exist: found, yet it cannot be launched.
    testsupport::writeFile(folders_[0] / "ffmpeg", "#!/nonexistent/interpreter\n");
    fs::permissions(folders_[0] / "ffmpeg", fs::perms::owner_all);
    // With ffprobe present the search itself succeeds, so the error can only come from launching
    // ffmpeg.
    install(1, "ffprobe");
    try {
        Tools::locate();
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        // The kernel reports a missing interpreter with the same code as a missing program,
        // although the script itself exists.
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

TEST(Tools, SupportsFollowsTheEncoderFlags) {
    Tools tools;
    tools.hasX265 = true;
    EXPECT_TRUE(tools.supports(VideoCodecChoice::hevcX265));
    EXPECT_FALSE(tools.supports(VideoCodecChoice::av1SVT));
    EXPECT_TRUE(tools.supports(VideoCodecChoice::keepVideo));
    // Clears hasX265 again, so that the second half shows each flag enabling its own codec alone.
    tools = Tools{};
    tools.hasSVTAV1 = true;
    EXPECT_FALSE(tools.supports(VideoCodecChoice::hevcX265));
    EXPECT_TRUE(tools.supports(VideoCodecChoice::av1SVT));
}

// Depends on the machine: it needs an installed ffmpeg with both encoders and without libvmaf, and
// ffprobe in the same folder.
TEST(Tools, FindsTheInstalledFfmpegInTheFixedFolders) {
    Tools tools = Tools::locate();
    EXPECT_EQ(tools.ffmpeg.parent_path(), tools.ffprobe.parent_path());
    EXPECT_TRUE(tools.hasX265);
    EXPECT_TRUE(tools.hasSVTAV1);
    EXPECT_FALSE(tools.hasVMAF); // only "vmafmotion" here, which must not count
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(tools.version.rfind("ffmpeg version ", 0), 0u) << tools.version;
}

} // namespace
