#include "platform/ChildProcess.h"
#include "statusserver/AppModelStatus.h"
#include "statusserver/HttpStatusServerSwitch.h"
#include "tests/model/ModelFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::filesystem::path kChromium = "/usr/bin/chromium";
const std::filesystem::path root = "/Videos/Urlaub";

// The status page in headless Chromium against the real server, whose model the test changes while
// the page polls. Virtual time makes the page's two-second polls pass at once; it stands still while
// a request is open, so the page sees every change the test makes between two answers.
class StatusPageBrowserTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer cannot follow the launch of a browser from a threaded process (it takes
        // the launching thread's memory for racy); the server's threads are checked by the other suites.
        GTEST_SKIP() << "Chromium läuft nicht unter ThreadSanitizer";
#endif
        if (!std::filesystem::exists(kChromium)) {
            GTEST_SKIP() << kChromium << " fehlt (scripts/install-deps.sh installiert chromium)";
        }
        AppServices s = services();
        s.statusServer = &httpSwitch;
        standardStore.setValue("statusPort", "0");
        model = startedModel(s);
        queue.runReady();
        ASSERT_TRUE(model->statusServer() && model->statusServer()->listeningPort());
        port = *model->statusServer()->listeningPort();
    }

    MutableFileItemPtr file(const std::string& name) {
        modeltest::MediaShape shape;
        shape.path = (root / name).string();
        return modeltest::analysedItem(root, modeltest::media(shape));
    }

    // Converting `running` (at `fraction`) among the run's `files`.
    void converting(const std::vector<MutableFileItemPtr>& files) {
        model->setRootURL(root);
        model->setItems(files);
        RunStats run;
        run.started = clock.now() - 600s;
        run.total = static_cast<int>(files.size());
        for (const auto& f : files) {
            run.order.push_back(f->id());
            run.weights[f->id()] = 100;
        }
        model->setRun(run);
        model->setActivity(Activity::converting());
        model->recompute();
    }

    // Runs Chromium with `arguments` and the page's address last while the test serves the main queue.
    std::string chromium(std::vector<std::string> extra) {
        testsupport::TempDir profile;
        std::vector<std::string> all = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                        "--disable-background-networking", "--disable-component-update",
                                        "--disable-sync", "--user-data-dir=" + profile.path().string()};
        if (geteuid() == 0) {
            all.push_back("--no-sandbox"); // Chromium refuses to run its sandbox as root
        }
        all.insert(all.end(), extra.begin(), extra.end());
        all.push_back("http://127.0.0.1:" + std::to_string(port) + "/");
        std::stop_source stop;
        std::string output;
        std::atomic<bool> ended{false};
        std::thread runner([&, all = std::move(all)] {
            platform::ChildProcess child({kChromium, all});
            child.wait(stop.get_token());
            output = child.takeStdout();
            ended = true;
        });
        const auto finished = [&] { return ended.load(); };
        if (!queue.runUntil(finished, 240000ms)) {
            ADD_FAILURE() << "Chromium hängt";
            stop.request_stop();
            queue.runUntil(finished);
        }
        runner.join();
        return output;
    }

    // After the n-th answer of "/status.json" (counted from 1), on the main thread.
    std::vector<std::function<void()>> afterAnswer;
    std::atomic<int> answered{0};
    HttpStatusServerSwitch httpSwitch{queue, HttpStatusServer::homeNetworkOptions(),
                                      [this](const AppModel& m, std::string_view path) {
                                          auto response = statusResponse(m, path);
                                          if (path == "/status.json") {
                                              const auto n = static_cast<std::size_t>(answered++);
                                              if (n < afterAnswer.size()) {
                                                  // Once this answer is on its way.
                                                  queue.post(afterAnswer[n]);
                                              }
                                          }
                                          return response;
                                      }};
    std::unique_ptr<AppModel> model;
    int port = 0;
};

TEST_F(StatusPageBrowserTest, ShowsTheDocumentWithFileNamesAsPlainText) {
    auto hostile = file("<img src=x onerror=alert(1)>.mkv");
    converting({hostile});
    model->setFileStatus(hostile->id(), JobStatus::running(0.62));
    model->setFileFps(hostile->id(), 31);
    const std::string dom = chromium({"--virtual-time-budget=1500", "--dump-dom"});

    EXPECT_NE(dom.find("<title>62 % · Quorrin</title>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Gerade in Arbeit"), std::string::npos);
    // The name is text inside the row, not an element.
    EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    // Number and unit held together by a no-break space.
    EXPECT_NE(dom.find("kodiert 62&nbsp;% · 31&nbsp;fps"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Urlaub"), std::string::npos);
    EXPECT_EQ(dom.find("class=\"offline\""), std::string::npos);
}

TEST_F(StatusPageBrowserTest, FollowsTheModelAndGoesOfflineWhenTheServerStops) {
    auto first = file("Erste Datei.mkv");
    auto second = file("Zweite Datei.mkv");
    converting({first, second});
    model->setFileStatus(first->id(), JobStatus::running(0.5));
    model->setFileStatus(second->id(), JobStatus::queued());
    afterAnswer = {
        [&] {
            model->setFileStatus(first->id(), JobStatus::done(1'000'000'000, 400'000'000));
            model->updateRun([&](RunStats& run) {
                run.finishedOrder.push_back(first->id());
                run.doneWeight += 100;
                ++run.converted;
                run.bytesBefore += 1'000'000'000;
                run.bytesAfter += 400'000'000;
            });
            model->setFileStatus(second->id(), JobStatus::running(0.3));
        },
        [&] {
            // The setting switched off: the server stops between two polls.
            model->updateSettings([](ConversionSettings& s) { s.statusPage = false; });
        },
    };
    const std::string dom = chromium({"--virtual-time-budget=12000", "--dump-dom"});

    EXPECT_GE(answered, 2);
    EXPECT_FALSE(model->statusServer());
    // The last content stays, dimmed under the banner.
    EXPECT_NE(dom.find("<body class=\"offline\">"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<title>65 % · Quorrin</title>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Zweite Datei"), std::string::npos);
    EXPECT_NE(dom.find("Zuletzt fertig"), std::string::npos);
    EXPECT_NE(dom.find("−60&nbsp;% · 381&nbsp;MB"), std::string::npos) << dom;
    EXPECT_NE(dom.find("1 von 2 fertig"), std::string::npos);
    EXPECT_NE(dom.find("Keine Verbindung zum Computer."), std::string::npos);
}

TEST_F(StatusPageBrowserTest, AScreenshotAtPhoneSizeIsNotBlank) {
    auto a = file("Strand.mkv");
    auto b = file("Berge.mkv");
    converting({a, b});
    model->setFileStatus(a->id(), JobStatus::running(0.4));
    model->setFileStatus(b->id(), JobStatus::queued());
    testsupport::TempDir out;
    const auto shot = out / "phone.png";
    chromium({"--window-size=390,844", "--hide-scrollbars", "--virtual-time-budget=1500",
              "--screenshot=" + shot.string()});
    ASSERT_TRUE(std::filesystem::exists(shot));
    const std::string png = testsupport::readFile(shot);
    ASSERT_GT(png.size(), 24u);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 390u);
    EXPECT_EQ(be32(20), 844u);

    // Not blank: the grey levels of the picture spread widely, and a fair share differs from the page.
    platform::ChildProcess decode({"/usr/bin/ffmpeg",
                                   {"-v", "error", "-i", shot.string(), "-f", "rawvideo", "-pix_fmt", "gray", "-"}});
    decode.wait();
    const std::string gray = decode.takeStdout();
    ASSERT_EQ(gray.size(), 390u * 844u);
    const auto background = static_cast<unsigned char>(gray[0]);
    std::size_t differing = 0;
    unsigned char darkest = 255;
    for (char c : gray) {
        const auto v = static_cast<unsigned char>(c);
        darkest = std::min(darkest, v);
        differing += v != background ? 1 : 0;
    }
    EXPECT_GT(background - darkest, 100);
    EXPECT_GT(differing, gray.size() / 20);
    // Kept for a look by eye.
    std::filesystem::copy_file(shot, std::filesystem::temp_directory_path() / "quorrin-status-phone.png",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
