// The built application as a user starts it: a folder of generated clips opened from the command
// line, converted by the launch switches into the separate folder while the status page is polled
// over HTTP, the snapshots checked as pictures, the results with ffprobe, and the quit by SIGTERM.

#include "engine/media/ConversionSettings.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/tools/Tools.h"
#include "platform/ChildProcess.h"
#include "statusserver/InterfaceAddresses.h"
#include "tests/app/LaunchedApp.h"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace apptest {
namespace {

class WholeApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { becomeSubreaper(); }

    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // Qt is not built for ThreadSanitizer: the program's window would report races of Qt's own.
        GTEST_SKIP() << "the whole program is not run under ThreadSanitizer (Qt is not built for it)";
#endif
        tools_ = Tools::locate();
        folder_ = root_ / "Videos" / "Serien";
        fs::create_directories(shots_);
    }

    // Copies a generated clip into the opened folder, dated an hour back: not a file still being copied.
    fs::path addClip(const std::string& clip, const fs::path& relative) {
        const fs::path target = folder_ / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(testsupport::clipsDir() / clip, target);
        fs::last_write_time(target, fs::last_write_time(target) - 1h);
        originals_[target] = testsupport::readFile(target);
        return target;
    }

    std::vector<std::string> launchArguments(std::vector<std::string> switches) {
        std::vector<std::string> arguments = {"-openFolder", folder_.string(), "-statusPort", std::to_string(port_)};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        return arguments;
    }

    // The status document, when the server answers with one.
    std::optional<nlohmann::json> status() {
        auto answer = httpGet(port_, "/status.json");
        if (!answer || answer->status != 200) {
            return std::nullopt;
        }
        auto json = nlohmann::json::parse(answer->body, nullptr, false);
        if (json.is_discarded()) {
            return std::nullopt;
        }
        return json;
    }

    // The PNG at `path` once it is complete (it is written in place, not atomically).
    QImage picture(const fs::path& path) {
        QImage image;
        eventually([&] { return fs::exists(path) && image.load(QString::fromStdString(path.string()), "PNG"); }, 120s);
        return image;
    }

    // Not one flat colour: a real drawing has many.
    static int colours(const QImage& image) {
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                seen.insert(image.pixel(x, y));
            }
        }
        return static_cast<int>(seen.size());
    }

    static double meanBrightness(const QImage& image) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                sum += qGray(image.pixel(x, y));
                ++count;
            }
        }
        return count > 0 ? sum / count : 0;
    }

    void expectOriginalsUntouched() {
        for (const auto& [file, bytes] : originals_) {
            SCOPED_TRACE(file.string());
            ASSERT_TRUE(fs::exists(file));
            EXPECT_TRUE(testsupport::readFile(file) == bytes) << "the original changed";
        }
    }

    // Ends the application by its process id: it must go promptly and take no child with it.
    void expectPromptQuit(LaunchedApp& app) {
        const auto status = app.terminate(15s);
        ASSERT_TRUE(status.has_value()) << "still running 15 s after SIGTERM";
        EXPECT_TRUE(eventually([] { return childrenOfThisProcess().empty(); }, 10s))
            << "a child process outlived the application";
    }

    testsupport::TempDir root_;
    LaunchFolders folders_{root_ / "app"};
    fs::path folder_;
    fs::path shots_ = root_ / "Bilder";
    int port_ = freePort();
    Tools tools_;
    std::map<fs::path, std::string> originals_;
};

TEST_F(WholeApplicationTest, ConvertsTheFolderIntoTheSeparateFolderWhileThePhonePageFollows) {
    addClip("plain.mkv", "plain.mkv");
    addClip("tracks.mkv", "Staffel 1/tracks.mkv");
    LaunchedApp app(folders_, launchArguments({"-autoConvert", "YES", "-codec", "hevcX265", "-snapshot",
                                               (shots_ / "lauf.png").string()}));

    std::set<std::string> states;
    const bool finished = eventually([&] {
        if (auto document = status()) {
            states.insert(document->value("state", ""));
        }
        return states.count("finished") > 0;
    });
    ASSERT_TRUE(finished) << "no finished run on the status page; states seen: " << states.size() << "\n"
                          << app.output();

    // The picture of the running conversion and the final one; without a window manager the window is
    // captured without a frame, at its own size.
    for (const char* name : {"lauf-laeuft.png", "lauf.png"}) {
        SCOPED_TRACE(name);
        const QImage image = picture(shots_ / name);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1100);
        EXPECT_GE(image.height(), 680);
        EXPECT_GT(colours(image), 16) << "a blank picture";
    }

    ConversionSettings settings;
    settings.outputMode = OutputMode::separateFolder;
    settings.codec = VideoCodecChoice::hevcX265;
    const fs::path output = folder_.parent_path() / "Serien (Quorrin)";
    for (const auto& [original, converted] : std::vector<std::pair<fs::path, fs::path>>{
             {folder_ / "plain.mkv", output / "plain.mkv"},
             {folder_ / "Staffel 1/tracks.mkv", output / "Staffel 1/tracks.mkv"}}) {
        SCOPED_TRACE(converted.string());
        ASSERT_TRUE(fs::exists(converted));
        const MediaInfo before = Prober::probe(original, tools_.ffprobe);
        const MediaInfo after = Prober::probe(converted, tools_.ffprobe);
        ASSERT_TRUE(after.video);
        EXPECT_EQ(after.video->codec, "hevc");
        const Plan plan = Planner::plan(before, settings);
        std::size_t kept = 0;
        for (const AudioDecision& decision : plan.audio) {
            kept += decision.action != StreamAction::drop ? 1 : 0;
        }
        EXPECT_EQ(after.audio.size(), kept);
        EXPECT_NEAR(after.duration, before.duration, 0.3);
    }
    expectOriginalsUntouched();

    const std::string log = testsupport::readFile(folders_.paths.logFile());
    for (const char* line : {"Konvertierung gestartet: ", "Start: ", "Fertig: ", "Konvertierung beendet: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << "no log line beginning \"" << line << "\"\n" << log;
    }
    expectPromptQuit(app);
}

TEST_F(WholeApplicationTest, DemonstrationRunIsStagedInTheDarkAtTheAskedSize) {
    for (int i = 1; i <= 12; ++i) {
        addClip("plain.mkv", (i <= 6 ? "Staffel 1/" : "Staffel 2/") + std::string(i < 10 ? "Folge 0" : "Folge ") + std::to_string(i) + ".mkv");
    }
    LaunchedApp app(folders_, launchArguments({"-demo", "YES", "-demoDark", "YES", "-windowSize", "1440x900",
                                               "-snapshot", (shots_ / "demo.png").string()}));

    const QImage image = picture(shots_ / "demo.png");
    ASSERT_FALSE(image.isNull()) << app.output();
    EXPECT_EQ(image.width(), 1440);
    EXPECT_EQ(image.height(), 900);
    EXPECT_GT(colours(image), 16);
    EXPECT_LT(meanBrightness(image), 110) << "not the dark appearance";
    // The staged run shows on the phone's page as well; nothing is converted.
    auto document = status();
    ASSERT_TRUE(document);
    EXPECT_NE(document->value("state", ""), "idle");
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "Serien (Quorrin)"));
    expectOriginalsUntouched();
    expectPromptQuit(app);
}

TEST_F(WholeApplicationTest, SettingsSnapshotCarriesTheStatusPageAddressAsQrCode) {
    const auto addresses = pageURLs(port_);
    if (addresses.empty()) {
        GTEST_SKIP() << "this machine has no address for the status page (no host name, no network)";
    }
    const auto zbarimg = fs::path("/usr/bin/zbarimg");
    if (!fs::exists(zbarimg)) {
        GTEST_SKIP() << "zbarimg is missing (Debian package zbar-tools, installed by scripts/install-deps.sh)";
    }
    addClip("plain.mkv", "plain.mkv");
    LaunchedApp app(folders_, launchArguments({"-openSettings", "YES", "-snapshot", (shots_ / "settings.png").string()}));

    const QImage image = picture(shots_ / "settings.png");
    ASSERT_FALSE(image.isNull()) << app.output();
    EXPECT_EQ(image.width(), 560);
    platform::ChildProcess::Options decode;
    decode.executable = zbarimg;
    decode.arguments = {"-q", "--raw", (shots_ / "settings.png").string()};
    const auto decoded = platform::ChildProcess::run(decode);
    EXPECT_EQ(decoded.status, 0) << decoded.stderrBytes;
    EXPECT_EQ(decoded.stdoutBytes, addresses.front() + "\n");
    // The code leads to the server that listens.
    EXPECT_TRUE(eventually([&] { return status().has_value(); }, 60s));
    expectPromptQuit(app);
}

TEST_F(WholeApplicationTest, DetailsSnapshotShowsTheFirstAnalysedFile) {
    addClip("tracks.mkv", "tracks.mkv");
    LaunchedApp app(folders_, launchArguments({"-openDetails", "YES", "-snapshot", (shots_ / "details.png").string()}));

    const QImage image = picture(shots_ / "details.png");
    ASSERT_FALSE(image.isNull()) << app.output();
    EXPECT_GE(image.width(), 820);
    EXPECT_GT(colours(image), 16);
    expectPromptQuit(app);
}

} // namespace
} // namespace apptest
