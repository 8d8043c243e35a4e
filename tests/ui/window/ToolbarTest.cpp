// The toolbar's faces and enabled states for each activity of the model.
#include "tests/ui/UiFixture.h"
#include "ui/window/MainToolbar.h"

#include <QAction>
#include <QMenu>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest/QTest>

namespace uitest {
namespace {

// Drives a real MainToolbar over the fixture's model and reads its buttons back by object name.
// SetUp makes the model before the toolbar, which is built on the observer, and TearDown goes the
// other way. The tests change the model or click a button, let the event loop turn so that the
// observer's gathered update reaches the buttons, and then compare texts and enabled states.
// faces() settles by itself; a test that reads a button directly after a model change has to call
// settle() first.
class ToolbarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        makeModel();
        toolbar = std::make_unique<MainToolbar>(*observer, [this] { ++settingsOpened; });
        showWide();
    }
    void TearDown() override {
        // A test may leave a staged activity behind: FacesFollowTheActivity ends with a paused
        // conversion. No run stands behind it that would ever end it, so it is taken back by hand.
        model->setActivity(Activity::idle());
        model->setIsPaused(false);
        // Built on *observer, the toolbar has to go before the fixture's own teardown.
        toolbar.reset();
        UiTest::TearDown();
    }
    // Wide enough that no control moves into the overflow menu.
    void showWide() {
        toolbar->resize(1400, 48);
        toolbar->show();
    }
    QToolButton* button(const char* name) {
        return toolbar->findChild<QToolButton*>(QString::fromUtf8(name));
    }
    // The visible controls with their titles, "-" marking a disabled one.
    std::vector<std::string> faces() {
        // The observer delivers from a timer, so without this the buttons would still show the
        // state before the last model change.
        settle();
        std::vector<std::string> shown;
        // The result follows this order of names, and the expected lists of the tests rely on it.
        for (const char* name : {"chooseFolder", "rescan", "openSettings", "sampling", "stopSampling", "probeClip",
                                 "convert", "pause", "stop"}) {
            QToolButton* b = button(name);
            // isVisibleTo leaves out buttons that are hidden within the toolbar, whether or not
            // the toolbar itself is on screen. A hidden button gives no entry at all, unlike a
            // disabled one.
            if (b->isVisibleTo(toolbar.get())) {
                shown.push_back((b->isEnabled() ? "" : "-") + b->text().toStdString());
            }
        }
        return shown;
    }

    std::unique_ptr<MainToolbar> toolbar;
    int settingsOpened = 0;
};

TEST_F(ToolbarTest, FacesFollowTheActivity) {
    addMovies("/Filme", {{.name = "a.mkv"}, {.name = "b.mkv"}});
    // The probe clip needs a selected, analysed file. Without this line the idle case would show
    // "-Probeclip".
    model->setSelection({FileID("/Filme/a.mkv")});

    struct Case {
        Activity activity;
        bool paused;
        std::vector<std::string> expected;
    };
    // All cases run on the same toolbar, so each one also checks that the face before it is left
    // again: sampling(3, 12) puts "(3/12)" in place of "Genau schätzen", and the next case has to
    // bring that text back, disabled. The last two cases differ only in the paused flag, which
    // turns "Pause" into "Fortsetzen".
    const std::vector<Case> cases = {
        {Activity::idle(), false,
         {"Ordner wählen", "Neu analysieren", "Einstellungen", "Genau schätzen", "Probeclip", "Konvertieren"}},
        {Activity::scanning(1, 4), false,
         {"-Ordner wählen", "-Neu analysieren", "Einstellungen", "-Genau schätzen", "-Probeclip", "-Konvertieren"}},
        {Activity::sampling(3, 12), false,
         {"-Ordner wählen", "-Neu analysieren", "Einstellungen", "Stichproben stoppen (3/12)", "-Probeclip",
          "-Konvertieren"}},
        {Activity::probeClip(0.42), false,
         {"-Ordner wählen", "-Neu analysieren", "Einstellungen", "-Genau schätzen", "Probeclip 42 % – abbrechen",
          "-Konvertieren"}},
        {Activity::converting(), false,
         {"-Ordner wählen", "-Neu analysieren", "Einstellungen", "-Genau schätzen", "-Probeclip", "Pause", "Stopp"}},
        {Activity::converting(), true,
         {"-Ordner wählen", "-Neu analysieren", "Einstellungen", "-Genau schätzen", "-Probeclip", "Fortsetzen",
          "Stopp"}},
    };
    for (const Case& c : cases) {
        model->setActivity(c.activity);
        model->setIsPaused(c.paused);
        EXPECT_EQ(faces(), c.expected) << static_cast<int>(c.activity.kind()) << " paused " << c.paused;
    }
}

TEST_F(ToolbarTest, TooltipsNameTheLinuxShortcutsAndTheVideosFolder) {
    EXPECT_EQ(button("chooseFolder")->toolTip(), QStringLiteral("Ordner mit Videos wählen (Strg+O)"));
    EXPECT_EQ(button("rescan")->toolTip(), QStringLiteral("Ordner neu einlesen (Strg+R)"));
    EXPECT_EQ(button("openSettings")->toolTip(), QStringLiteral("Allgemeine Einstellungen (Strg+,)"));
    // Only the last component of the fixture's videos directory appears in the tooltip, so the
    // expected text is built from it and holds for whatever name the directory has.
    const QString videos = QString::fromStdString(paths_.videosDir.filename().string());
    // This tooltip is rich text. Reading it through a document compares the words alone, without
    // tags or entities.
    QTextDocument probeClip;
    probeClip.setHtml(button("probeClip")->toolTip());
    EXPECT_EQ(probeClip.toPlainText(), QStringLiteral("60 Sekunden der ausgewählten Datei mit den aktuellen "
                                                      "Einstellungen erzeugen – zum Testen am Fernseher (landet in ") +
                                           videos + QStringLiteral("/Quorrin Probeclips)"));
    // The click calls the callback given in SetUp directly, so the counter can be read without
    // settling.
    QTest::mouseClick(button("openSettings"), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(ToolbarTest, ProbeClipNeedsOneSelectedAnalysedFile) {
    addMovies("/Filme", {{.name = "a.mkv"}});
    // A file whose analysis failed, listed beside a.mkv so that both can be selected by id.
    auto broken = std::make_shared<FileItem>(std::filesystem::path("/Filme/kaputt.mkv"), "/Filme");
    broken->setProbeError("kaputt");
    records.push_back(broken);
    model->setItems(records);

    // One selected row is not enough: the folder row and kaputt.mkv are each a selection of one
    // and still keep the button disabled. The order also matters, since the button starts disabled
    // and only the last case may enable it.
    const std::vector<std::pair<std::set<RowID>, bool>> cases = {
        {{}, false},
        {{model->folderID("")}, false}, // a folder row
        {{FileID("/Filme/kaputt.mkv")}, false},
        {{FileID("/Filme/a.mkv")}, true},
    };
    for (const auto& [selection, enabled] : cases) {
        model->setSelection(selection);
        settle();
        // An empty selection has no first element to name, so the message must not dereference
        // begin() then.
        EXPECT_EQ(button("probeClip")->isEnabled(), enabled) << (selection.empty() ? "" : selection.begin()->path().string());
    }
}

TEST_F(ToolbarTest, NothingToConvertStillAllowsSampling) {
    addMovies("/Filme", {{.name = "a.mkv"}});
    settle();
    EXPECT_TRUE(button("convert")->isEnabled());
    // a.mkv is the only file, so excluding it leaves a run with nothing in it. The check before
    // this line ties the disabled button to this change.
    model->setIncluded({FileID("/Filme/a.mkv")}, false);
    settle();
    EXPECT_FALSE(button("convert")->isEnabled());
    EXPECT_TRUE(button("sampling")->isEnabled());
}

TEST_F(ToolbarTest, SamplingControlStartsSixAndItsMenuOffersMore) {
    addMovies("/Filme", {{.name = "a.mkv", .videoCodec = "hevc"}});
    // With the video kept there is nothing to sample, so the click further down ends in a message
    // instead of a sampling run.
    model->updateSettings([](ConversionSettings& s) { s.codec = VideoCodecChoice::keepVideo; });
    settle();
    QMenu* menu = button("sampling")->menu();
    // Asserted because the loop below dereferences the menu.
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    EXPECT_EQ(entries, (QStringList{"3 Dateien messen", "6 Dateien messen", "12 Dateien messen", "Alle Dateien messen"}));

    // Nothing is re-encoded with the video kept: the click reaches the model, which says so.
    QTest::mouseClick(button("sampling"), Qt::LeftButton, {}, QPoint(10, 10));
    // The click at (10, 10) lands near the top left corner, meant for the button itself and not
    // for its menu.
    settle();
    ASSERT_TRUE(model->message().has_value());
    EXPECT_EQ(*model->message(), "Für diese Einstellungen liegen schon Stichproben vor (oder es wird nichts neu kodiert).");
    EXPECT_TRUE(model->activity().isIdle());
}

TEST_F(ToolbarTest, FolderButtonWaitsForTheToolsButTheSettingsNeverDo) {
    // A fresh model whose search has not ended.
    toolbar.reset();
    // The observer refers to the model and the toolbar to the observer, so the three go in the
    // reverse order of their making.
    observer.reset();
    model.reset();
    ToolGate held;
    AppServices services;
    services.mainQueue = &queue;
    services.standardStore = &store;
    // The search stays in held.wait() until held.find() is called, so the state without tools can
    // be looked at for as long as the test needs. The gate is captured by reference and has to
    // outlive the search.
    services.locateTools = [&held](std::stop_token stop) { return held.wait(stop); };
    services.cleanLocalWork = nullptr;
    services.recoverSwaps = nullptr;
    model = std::make_unique<AppModel>(std::move(services));
    observer = std::make_unique<ModelObserver>(*model);
    observer->setScanInterval(0); // the tests turn the event loop by hand
    toolbar = std::make_unique<MainToolbar>(*observer, [] {});
    showWide();
    EXPECT_EQ(faces(), (std::vector<std::string>{"-Ordner wählen", "-Neu analysieren", "Einstellungen",
                                                 "-Genau schätzen", "-Probeclip", "-Konvertieren"}));
    held.find();
    ASSERT_TRUE(waitUntil([&] { return model->tools().has_value(); }));
    // front() is the folder button, the first name that faces() asks for.
    EXPECT_EQ(faces().front(), "Ordner wählen");
}

} // namespace
} // namespace uitest
