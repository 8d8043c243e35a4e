/*
 * Tests the settings view and its QR code from the pixels up to the window around them, and the
 * demo helpers that draw and choose windows. The fixture gives the view two callbacks, one that
 * returns `addresses` and one that counts reveals, so a test plays a network change by assigning a
 * new list. Widgets are found by object name, and a missing one means that the view shows no such
 * part. Where the zbarimg program is installed, rendered codes are also read back and compared
 * with the address.
 */
#include "ui/settings/AppSettingsView.h"
#include "ui/settings/AppSettingsWindow.h"

#include "engine/tools/ToolError.h"
#include "platform/ChildProcess.h"
#include "tests/ui/demo/DemoFixture.h"
#include "ui/demo/QtDemoScreens.h"
#include "ui/settings/QRCodeView.h"
#include "ui/settings/QrMatrix.h"
#include "ui/settings/ToolVersion.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace demotest {
namespace {

// Words are separated by runs of spaces, and leading ones do not count. A line with fewer than
// three words is shown as it is, and no line at all as a dash.
TEST(ToolVersionTest, ThirdWordOfTheVersionLine) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024", "5.1.6-0+deb12u1"},
        {"  ffmpeg   version  6.1 ", "6.1"},
        {"ffmpeg version", "ffmpeg version"},
        {"ffmpeg", "ffmpeg"},
        {"", ""},
        {std::nullopt, "\u2013"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line.value_or("(no tools)"));
        EXPECT_EQ(shortToolVersion(line ? std::optional<std::string_view>(*line) : std::nullopt), shown);
    }
}

// What zbarimg reads from a PNG file, or none without zbarimg.
std::optional<std::string> decodeQr(const fs::path& png) {
    const fs::path zbarimg = "/usr/bin/zbarimg";
    if (!fs::exists(zbarimg)) {
        return std::nullopt;
    }
    platform::ChildProcess::Options options;
    options.executable = zbarimg;
    // The raw output is the text followed by a newline, which the callers add to what they expect.
    // The exit status is not looked at, so an unreadable picture does not pass for a missing
    // zbarimg.
    options.arguments = {"-q", "--raw", png.string()};
    auto result = platform::ChildProcess::run(options);
    return result.stdoutBytes;
}

TEST(QRCodeViewTest, ModulesAreWholePixelsAndDecodeToTheText) {
    const std::string address = "http://wohnzimmer.local:8765";
    const auto matrix = QrMatrix::encode(address);
    ASSERT_TRUE(matrix);
    for (int side : {110, 220, 165}) {
        SCOPED_TRACE(side);
        const QImage image = QRCodeView::render(*matrix, side);
        ASSERT_EQ(image.width(), side);
        // A margin of one module surrounds the code, and the pixels left over are split between
        // the sides. With 25 modules in 110 pixels, a module is 110 / 27 = 4 pixels, 108 are used,
        // and the first module starts at 1 + 4 = 5.
        const int module = side / (matrix->size + 2);
        const int offset = (side - module * (matrix->size + 2)) / 2 + module;
        // Only black and white, and every module one colour from edge to edge: nothing smoothed.
        for (int row = 0; row < matrix->size; ++row) {
            for (int column = 0; column < matrix->size; ++column) {
                const QRgb expected = matrix->isDark(row, column) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                for (int y = 0; y < module; ++y) {
                    for (int x = 0; x < module; ++x) {
                        // The mask drops the alpha byte, so only the colour is compared.
                        ASSERT_EQ(image.pixel(offset + column * module + x, offset + row * module + y) & 0xFFFFFF,
                                  expected & 0xFFFFFF);
                    }
                }
            }
        }
    }

    // The part above draws into an image without a widget and so runs under the thread sanitizer
    // too.
    SKIP_WIDGETS_UNDER_THREAD_SANITIZER();
    testsupport::TempDir folder;
    std::unique_ptr<QRCodeView> view(QRCodeView::make(address));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->sizeHint(), QSize(122, 122));
    const fs::path png = folder / "code.png";
    ASSERT_TRUE(view->grab().save(QString::fromStdString(png.string()), "PNG"));
    const auto decoded = decodeQr(png);
    if (!decoded) {
        // The pixel checks have already run here, so only the decoding is skipped.
        GTEST_SKIP() << "zbarimg is missing (Debian package zbar-tools, installed by scripts/install-deps.sh)";
    }
    EXPECT_EQ(*decoded, address + "\n");
}

TEST(QRCodeViewTest, TextThatCannotBeEncodedShowsNothing) {
    SKIP_WIDGETS_UNDER_THREAD_SANITIZER();
    EXPECT_EQ(QRCodeView::make(""), nullptr);
    EXPECT_EQ(QRCodeView::make(std::string(8000, 'x')), nullptr); // beyond the largest version
    // The explicit length keeps the zero byte and the "b"; without it the string would end after
    // "a".
    EXPECT_TRUE(QrMatrix::encode(std::string("a\0b", 3)));       // bytes, not a C string
}

class AppSettingsViewTest : public DemoTest {
protected:
    void SetUp() override {
        SKIP_WIDGETS_UNDER_THREAD_SANITIZER();
        DemoTest::SetUp();
    }

    // Returns a view that has been refreshed once, so tests can look at it at once. The view
    // refers to the model and to this fixture: declare it after the model, so that it is destroyed
    // first.
    std::unique_ptr<AppSettingsView> view(AppModel& model) {
        auto made = std::make_unique<AppSettingsView>(
            model,
            [this](int port) {
                askedPorts.push_back(port);
                return addresses;
            },
            [this] { ++reveals; });
        made->refresh();
        return made;
    }
    // Searches by type and object name through all levels below `view`; null when there is no such
    // child.
    template <typename T> static T* find(QWidget& view, const char* name) {
        return view.findChild<T*>(QString::fromLatin1(name));
    }
    static QStringList texts(QWidget& widget) {
        QStringList all;
        for (QLabel* label : widget.findChildren<QLabel*>()) {
            all << label->text();
        }
        return all;
    }

    // What the next address lookup returns, whatever the port.
    std::vector<std::string> addresses;
    // The port of each lookup, in order. Tests clear it to tell new lookups from those made while
    // the view was built.
    std::vector<int> askedPorts;
    int reveals = 0;
};

TEST_F(AppSettingsViewTest, AddressBlockFollowsTheSettingTheErrorAndTheAddresses) {
    // `code` covers the QR code and the link button, which appear together. `fallback` is the
    // whole text of the line below, or nothing when that line must be absent.
    struct Case {
        const char* name;
        bool statusPage;
        std::optional<std::string> error;
        std::vector<std::string> addresses;
        bool code;
        std::optional<QString> fallback;
    };
    // The first address goes into the code and the link, the second into the fallback line, and a
    // third is not offered there. An error hides the code even though an address is known.
    const std::vector<Case> cases = {
        {"off", false, std::nullopt, {"http://a.local:8765"}, false, std::nullopt},
        {"one address", true, std::nullopt, {"http://a.local:8765"}, true, std::nullopt},
        {"three addresses", true, std::nullopt, {"http://a.local:8765", "http://192.168.1.20:8765", "http://10.0.0.2:8765"},
         true, QStringLiteral("Falls das nicht klappt: http://192.168.1.20:8765")},
        {"no address", true, std::nullopt, {}, false, std::nullopt},
        {"server error", true, "Port 8765 ist schon belegt – läuft Quorrin ein zweites Mal?", {"http://a.local:8765"},
         false, std::nullopt},
    };
    auto model = startedModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->updateSettings([&](ConversionSettings& s) { s.statusPage = c.statusPage; });
        model->setStatusServerError(c.error);
        addresses = c.addresses;
        // A new view for each case, so nothing shown for the case before can remain.
        auto settings = view(*model);

        EXPECT_EQ(find<QRCodeView>(*settings, "qrCode") != nullptr, c.code);
        auto* fallback = find<QLabel>(*settings, "fallbackAddress");
        EXPECT_EQ(fallback ? std::optional<QString>(fallback->text()) : std::nullopt, c.fallback);
        auto* link = find<QPushButton>(*settings, "pageLink");
        EXPECT_EQ(link != nullptr, c.code);
        if (link) {
            EXPECT_EQ(link->text().toStdString(), c.addresses.front());
        }
        // Without an error the search is for a label that reads just "-", which must not exist
        // either.
        const bool errorShown = texts(*settings).contains(QString::fromStdString(c.error.value_or("-")));
        EXPECT_EQ(errorShown, c.error.has_value() && c.statusPage);
    }
}

// Runs the event loop until `done` holds; the limit is a safety net, not a timing rule.
bool pollUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 120000) {
            return false;
        }
        // Handles events for up to 50 ms, then sleeps briefly so that the loop does not keep a
        // processor busy. `done` is checked before the first turn, so a condition that already
        // holds returns at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

TEST_F(AppSettingsViewTest, AddressesFollowTheNetworkWhileShownAndTheCodeChangesOnlyWithThem) {
    auto model = startedModel();
    model->updateSettings([](ConversionSettings& s) { s.statusPage = true; });
    addresses = {"http://a.local:8765", "http://192.168.1.20:8765"};
    auto settings = view(*model);
    settings->show();
    // A QPointer turns null when its widget is deleted, so it shows later whether the view kept
    // this very code or replaced it.
    const QPointer<QRCodeView> code = find<QRCodeView>(*settings, "qrCode");
    ASSERT_TRUE(code);

    // Asked again while shown; the same addresses keep the same code.
    askedPorts.clear();
    // The list was just emptied, so two entries mean two further lookups: the view keeps asking
    // and does not stop after one.
    ASSERT_TRUE(pollUntil([&] { return askedPorts.size() >= 2; }));
    EXPECT_EQ(find<QRCodeView>(*settings, "qrCode"), code.data());

    // Another network: the new addresses appear without reopening the window.
    addresses = {"http://b.local:8765", "http://10.0.0.7:8765"};
    ASSERT_TRUE(pollUntil([&] {
        auto* link = find<QPushButton>(*settings, "pageLink");
        return link != nullptr && link->text() == QStringLiteral("http://b.local:8765");
    }));
    EXPECT_FALSE(code); // a new code for the new first address
    ASSERT_TRUE(find<QLabel>(*settings, "fallbackAddress"));
    EXPECT_EQ(find<QLabel>(*settings, "fallbackAddress")->text(),
              QStringLiteral("Falls das nicht klappt: http://10.0.0.7:8765"));

    // The network gone: no address, no code.
    addresses.clear();
    ASSERT_TRUE(pollUntil([&] { return find<QRCodeView>(*settings, "qrCode") == nullptr; }));
    EXPECT_EQ(find<QPushButton>(*settings, "pageLink"), nullptr);

    // Hidden, the view asks no more.
    settings->hide();
    // Checked straight after hide(), without turning the event loop: the timer has to stop as part
    // of hiding.
    EXPECT_FALSE(find<QTimer>(*settings, "addressRefresh")->isActive());
}

TEST_F(AppSettingsViewTest, AddressesCarryThePortTheServerListensOn) {
    addresses = {"http://a.local:9999"};
    // 70000 is above 65535, the highest port number, and falls back to 8765. For 0 the expected
    // port is the one the recording server switch picked, not the 0 that was asked for.
    for (const auto& [argument, port] : std::vector<std::pair<std::optional<std::string>, int>>{
             {std::nullopt, 8765}, {"9999", 9999}, {"70000", 8765},
             {"0", modeltest::RecordingStatusServerSwitch::kPickedPort}}) {
        SCOPED_TRACE(argument.value_or("none"));
        arguments = argument ? platform::LaunchArguments::parse({"-statusPort", *argument})
                             : platform::LaunchArguments();
        auto model = startedModel();
        askedPorts.clear();
        auto settings = view(*model);
        // Stops the test here if no lookup was made, as back() on an empty vector is undefined.
        ASSERT_FALSE(askedPorts.empty());
        EXPECT_EQ(askedPorts.back(), port);
    }
}

TEST_F(AppSettingsViewTest, TogglesWriteOneSettingAndFollowTheModel) {
    auto model = startedModel();
    auto settings = view(*model);
    auto* preventSleep = find<QCheckBox>(*settings, "preventSleep");
    auto* statusPage = find<QCheckBox>(*settings, "statusPage");
    ASSERT_TRUE(preventSleep && statusPage);
    EXPECT_TRUE(preventSleep->isChecked());

    // The whole settings record is compared after each click, so a checkbox that changed a second
    // setting would be noticed. Both settings start switched on.
    ConversionSettings expected = model->settings();
    preventSleep->click();
    expected.preventSleep = false;
    EXPECT_EQ(model->settings(), expected);
    statusPage->click();
    expected.statusPage = false;
    EXPECT_EQ(model->settings(), expected);

    // A change from elsewhere shows at the next refresh, without being written back.
    model->updateSettings([](ConversionSettings& s) { s.preventSleep = true; });
    // Counted after the change itself, so only a write caused by refresh() could raise the number.
    const auto writes = standardStore.writeCount();
    settings->refresh();
    EXPECT_TRUE(preventSleep->isChecked());
    EXPECT_EQ(standardStore.writeCount(), writes);

    find<QPushButton>(*settings, "revealLog")->click();
    EXPECT_EQ(reveals, 1);
}

TEST_F(AppSettingsViewTest, ToolsRowsAndFixedWidth) {
    auto s = services();
    // Throwing from the search is how a missing program is reported; the model then starts without
    // tools.
    s.locateTools = [](std::stop_token) -> Tools { throw ToolError::notFound("ffmpeg"); };
    auto missing = startedModel(std::move(s));
    auto settings = view(*missing);
    EXPECT_EQ(find<QLabel>(*settings, "ffmpegProgram")->text(), QStringLiteral("nicht gefunden"));
    EXPECT_EQ(find<QLabel>(*settings, "ffmpegVersion")->text(), QStringLiteral("\u2013"));

    auto found = startedModel();
    addresses = {"http://a.local:8765", "http://192.168.1.20:8765"};
    // The new view is built before the old one is destroyed. Both models live to the end of the
    // test, so neither view outlasts its own.
    settings = view(*found);
    EXPECT_EQ(find<QLabel>(*settings, "ffmpegProgram")->text().toStdString(), found->tools()->ffmpeg.string());
    EXPECT_EQ(settings->width(), 560);
    // The captions wrap: the view grows in height instead of cutting them.
    for (QLabel* label : settings->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Der Computer schläft nicht ein"))) {
            EXPECT_TRUE(label->wordWrap());
            // The hint has to stay below the fixed width of 560; a caption that asked for more
            // would be cut off at the edge.
            EXPECT_LT(label->sizeHint().width(), 560);
        }
    }
    // With wrapped text the height needed depends on the width, so the layout is asked for exactly
    // 560.
    EXPECT_GE(settings->height(), settings->layout()->totalHeightForWidth(560));
}

TEST_F(AppSettingsViewTest, RenderedOffscreenIntoAPngAtItsSize) {
    auto model = startedModel();
    addresses = {"http://a.local:8765"};
    testsupport::TempDir folder;
    auto settings = view(*model);
    // The view is drawn without having been shown by the test.
    QtDemoScreens::renderOffscreen(*settings, (folder / "s.png").string());
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString((folder / "s.png").string()), "PNG"));
    EXPECT_EQ(image.width(), 560);
    EXPECT_GT(image.height(), 200);
    const auto decoded = decodeQr(folder / "s.png");
    // Decoding is an extra here: without zbarimg the test still checks the size and goes on.
    if (decoded) {
        EXPECT_EQ(*decoded, "http://a.local:8765\n");
    }
    // A folder that does not exist: nothing written, nothing reported.
    QtDemoScreens::renderOffscreen(*settings, (folder / "fehlt" / "s.png").string());
    EXPECT_FALSE(fs::exists(folder / "fehlt"));
}

TEST_F(AppSettingsViewTest, TheWindowFollowsItsContentsHeightBothWays) {
    auto model = startedModel();
    model->updateSettings([](ConversionSettings& s) { s.statusPage = false; });
    addresses = {"http://a.local:8765", "http://192.168.1.20:8765"};
    AppSettingsWindow window;
    // The unique_ptr lets go because the window is handed the view; the plain pointer is kept to
    // reach the checkbox and to measure.
    AppSettingsView* settings = view(*model).release();
    window.setView(settings);
    window.show();
    // Several rounds, because handling a resize or layout event can post another one, and the
    // height is final only when these have run out.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    settle();
    // The sequence is off, on, off, on. The first height of each state is the measure for its
    // second, so a window that only grows, or shrinks too far, fails.
    const int off = window.height();
    // As the application does: the view is refreshed when the settings change.
    const auto toggle = [&] {
        find<QCheckBox>(*settings, "statusPage")->click();
        settings->refresh();
        settle();
    };
    toggle();
    const int on = window.height();
    EXPECT_GT(on, off + 100) << "the QR code and the addresses";
    EXPECT_EQ(settings->height(), settings->layout()->totalHeightForWidth(560));
    toggle();
    EXPECT_EQ(window.height(), off) << "no gap where the addresses were";
    EXPECT_EQ(settings->height(), settings->layout()->totalHeightForWidth(560));
    toggle();
    EXPECT_EQ(window.height(), on);
}

TEST_F(AppSettingsViewTest, EveryGroupKeepsTheSameSpaceBelowItsLastLineWhateverTheStatusPageShows) {
    auto model = startedModel();
    addresses = {"http://a.local:8765"};
    // Off comes twice, so the state is also checked after the page was on in the same model.
    for (const bool statusPage : {false, true, false}) {
        SCOPED_TRACE(statusPage ? "status page on" : "status page off");
        model->updateSettings([&](ConversionSettings& s) { s.statusPage = statusPage; });
        auto settings = view(*model);
        settings->show();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // The space between a group's last line (a part that shows something) and its frame's bottom edge.
        std::map<QString, int> below;
        for (QGroupBox* box : settings->findChildren<QGroupBox*>()) {
            int last = 0;
            for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Hidden or zero-height children take up no visible line and must not count as the
                // last one.
                if (child->isVisible() && child->height() > 0) {
                    // QRect::bottom() is the last row inside the rectangle, hence the 1. A child
                    // at y 20 with height 30 has bottom 49 and ends at 50; in a box 62 high that
                    // leaves 12.
                    last = std::max(last, child->geometry().bottom() + 1);
                }
            }
            below[box->title()] = box->height() - last;
        }
        // The map is keyed by title, so this also makes sure that the three groups have different
        // titles.
        ASSERT_EQ(below.size(), 3u);
        EXPECT_EQ(below.at(QStringLiteral("Fortschritt auf dem Handy")), below.at(QStringLiteral("Während der Konvertierung")));
    }
}

TEST(QtDemoScreensTest, LargestVisibleWindowEarliestOfEqualOnes) {
    SKIP_WIDGETS_UNDER_THREAD_SANITIZER();
    QWidget first;
    QWidget second;
    QWidget larger;
    QWidget hidden;
    // The first two have the same area, 400 × 300 = 300 × 400 = 120000, so only their order can
    // decide between them. The third has 150000. The hidden one would win by far if visibility
    // were ignored.
    first.resize(400, 300);
    second.resize(300, 400);
    larger.resize(500, 300);
    hidden.resize(2000, 2000);
    first.show();
    second.show();
    EXPECT_EQ(QtDemoScreens::largestWindow(), &first);
    EXPECT_EQ(QtDemoScreens::widestWindow(), &first);
    larger.show();
    EXPECT_EQ(QtDemoScreens::largestWindow(), &larger);
    QtDemoScreens screens({}, {});
    // `larger` is the widest visible window by now, 500 against 400 and 300, so it is the one
    // resized.
    screens.resizeWidestWindow(1440, 900);
    EXPECT_EQ(larger.size(), QSize(1440, 900));
}

} // namespace
} // namespace demotest
