// The settings panel: one settings field per user action, following the model without writing back.
#include "tests/ui/UiFixture.h"
#include "ui/panel/CodecCard.h"
#include "ui/panel/SegmentedPicker.h"
#include "ui/panel/SettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

namespace uitest {
namespace {

// The keys of the stored settings whose values differ.
std::vector<std::string> changedKeys(const ConversionSettings& before, const ConversionSettings& after) {
    // Comparing the JSON forms covers each field that toJson() writes, so a new setting needs no
    // change here. The names returned are the stored keys, such as "outputMode".
    const nlohmann::json a = before.toJson();
    const nlohmann::json b = after.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : a.items()) {
        // at() throws if the key is missing from the later settings, so both objects must write
        // the same keys. Keys come out in the sorted order of the JSON object.
        if (b.at(key) != value) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Runs a real panel on a real model and counts the model's settings notifications from outside the
// panel. A test acts on a widget or on the model, calls settle(), then compares settingsWrites and
// the stored values, which shows whether the panel wrote and what it wrote.
class SettingsPanelTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        makeModel();
        // Subscribed before the panel exists, so a settings write during its construction would be
        // counted too. The counter rises once per change set, however many fields that set alters,
        // which is why changedKeys() is needed beside it.
        writes = model->subscribe([this](const ChangeSet& changes) {
            if (changes.fields.has(AppModel::Field::settings)) {
                ++settingsWrites;
            }
        });
        panel = std::make_unique<SettingsPanel>(*observer);
        panel->resize(380, 1400);
        panel->show();
        settle();
    }
    void TearDown() override {
        // Idle is set while the panel is still there to follow it. The panel was built on
        // *observer, so it goes before the base fixture is torn down; the subscription, whose
        // callback uses this fixture, is dropped before that as well.
        model->setActivity(Activity::idle());
        panel.reset();
        writes.reset();
        UiTest::TearDown();
    }
    // Searches the whole widget tree below the panel and matches type and object name together. A
    // missing widget gives nullptr, which the language test uses to show that a row does not
    // exist.
    template <class W> W* find(const char* name) { return panel->findChild<W*>(QString::fromUtf8(name)); }
    // The index counts from 0, so segment("parallelJobs", 3) is the fourth button, and clicking it
    // stores 4.
    QAbstractButton* segment(const char* name, int index) {
        return qobject_cast<QAbstractButton*>(find<SegmentedPicker>(name)->segment(index));
    }
    // Asks for visibility relative to the panel: a widget inside a hidden block counts as hidden,
    // whatever the state of the window itself.
    bool shown(QWidget* widget) { return widget->isVisibleTo(panel.get()); }

    std::unique_ptr<SettingsPanel> panel;
    Subscription writes;
    // Runs on through a whole test, so most checks take the difference to a value saved just
    // before the action.
    int settingsWrites = 0;
};

TEST_F(SettingsPanelTest, EachUserActionWritesExactlyOneField) {
    Tools every = *model->tools();
    // Both encoders are switched on so that the click on the AV1 card below meets an enabled card.
    every.hasX265 = every.hasSVTAV1 = true;
    model->setTools(every);
    // The language rows come from the files found, so "language-eng" exists only because this file
    // has an English track.
    addMovies("/Filme", {{.name = "a.mkv", .audioLanguages = {"deu", "eng"}}});
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* key;
    };
    // The cases share one model and run in this order, so each must change the value that the
    // earlier ones left. The two lossless cases flip the same setting, the second undoing the
    // first, and each still counts as one write to one key.
    const std::vector<Case> cases = {
        {"language", [&] { find<QCheckBox>("language-eng")->click(); }, "audioLanguages"},
        {"commentary", [&] { find<QCheckBox>("dropCommentary")->click(); }, "dropCommentary"},
        {"lossless", [&] { find<QCheckBox>("convertLosslessAudio")->click(); }, "convertLosslessAudio"},
        {"lossless detail", [&] { QTest::mouseClick(find<QLabel>("losslessDetail"), Qt::LeftButton); },
         "convertLosslessAudio"},
        {"codec", [&] { find<CodecCard>("codec-av1SVT")->click(); }, "codec"},
        {"quality", [&] { segment("quality", 4)->click(); }, "quality"},
        {"resolution",
         [&] {
             auto* box = find<QComboBox>("resolution");
             // Setting the index from code does not emit activated(), the signal Qt keeps for a
             // choice by the user, so it is emitted by hand with the same index.
             box->setCurrentIndex(3);
             Q_EMIT box->activated(3);
         },
         "resolution"},
        {"output", [&] { find<QRadioButton>("separateFolder")->click(); }, "outputMode"},
        {"container", [&] { segment("container", 1)->click(); }, "container"},
        {"jobs", [&] { segment("parallelJobs", 3)->click(); }, "parallelJobs"},
    };
    for (const Case& c : cases) {
        const ConversionSettings before = model->settings();
        const int writesBefore = settingsWrites;
        c.act();
        settle();
        // The two checks complement each other: one action spread over two change sets fails the
        // first, and one change set that alters two fields fails the second.
        EXPECT_EQ(settingsWrites - writesBefore, 1) << c.what;
        EXPECT_EQ(changedKeys(before, model->settings()), std::vector<std::string>{c.key}) << c.what;
    }
    // The end values tie positions to meanings: quality segment 4 is small, resolution entry 3 is
    // 1080p, jobs segment 3 is 4. German was selected beforehand and stays when English is added.
    EXPECT_EQ(model->settings().audioLanguages, (std::set<std::string>{"deu", "eng"}));
    EXPECT_EQ(model->settings().quality, QualityLevel::small);
    EXPECT_EQ(model->settings().resolution, TargetResolution::p1080);
    EXPECT_EQ(model->settings().parallelJobs, 4);
}

// The panel scrolls under the wheel: passing over the resolution box on the way must not choose a
// resolution. Once the box was clicked (it has the focus), the wheel chooses as usual.
TEST_F(SettingsPanelTest, TheWheelChoosesAResolutionOnlyAfterTheBoxWasClicked) {
    auto* box = find<QComboBox>("resolution");
    ASSERT_TRUE(box);
    // One wheel notch downwards: angleDelta counts eighths of a degree, so -120 is 15 degrees.
    // sendEvent() hands the event straight to the box and returns when it has been handled.
    const auto turn = [box] {
        const QPointF centre = QRectF(box->rect()).center();
        QWheelEvent wheel(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    };
    const TargetResolution before = model->settings().resolution;
    for (int i = 0; i < 3; ++i) {
        turn();
    }
    settle();
    EXPECT_EQ(model->settings().resolution, before);
    EXPECT_EQ(box->currentIndex(), 0);
    // Compared with 0 and not with a saved count, so this also shows that building the panel wrote
    // nothing.
    EXPECT_EQ(settingsWrites, 0);

    // Focus with the mouse reason stands in for the click and leaves the popup closed. The same
    // notch now moves the box by one entry, from index 0 to 1, with one write.
    box->setFocus(Qt::MouseFocusReason);
    turn();
    settle();
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(settingsWrites, 1);
    EXPECT_NE(model->settings().resolution, before);
}

TEST_F(SettingsPanelTest, FollowsTheModelWithoutWritingBack) {
    ConversionSettings changed = model->settings();
    changed.codec = VideoCodecChoice::keepVideo; // as the codec fallback at start does
    changed.quality = QualityLevel::medium;
    changed.container = OutputContainer::mp4;
    changed.parallelJobs = 3;
    changed.dropCommentary = false;
    const int writesBefore = settingsWrites;
    // Goes straight to the model, past the widgets. If the panel answered its own widget updates
    // with a write, the difference below would be more than 1.
    model->setSettings(changed);
    settle();
    EXPECT_EQ(settingsWrites - writesBefore, 1); // the model's own, none from the panel
    EXPECT_EQ(model->settings(), changed);
    EXPECT_TRUE(find<CodecCard>("codec-keepVideo")->isSelected());
    EXPECT_FALSE(find<CodecCard>("codec-hevcX265")->isSelected());
    // Segments are positions, not values: medium is segment 3, mp4 is segment 1, and 3 parallel
    // jobs sit at segment 2 because the first segment stands for one job.
    EXPECT_EQ(find<SegmentedPicker>("quality")->current(), 3);
    EXPECT_EQ(find<SegmentedPicker>("container")->current(), 1);
    EXPECT_EQ(find<SegmentedPicker>("parallelJobs")->current(), 2);
    EXPECT_FALSE(find<QCheckBox>("dropCommentary")->isChecked());

    // The video kept: quality and resolution are locked, their values and texts stay.
    EXPECT_FALSE(find<SegmentedPicker>("quality")->isEnabled());
    EXPECT_FALSE(find<QComboBox>("resolution")->isEnabled());
    EXPECT_TRUE(shown(find<QLabel>("qualityExplanation")));
    EXPECT_EQ(find<QLabel>("vmafLine")->text(),
              QStringLiteral("Ziel ca. VMAF 94,0 · der CRF-Wert wird je Datei so gemessen, dass das Ziel erreicht wird."));

    // The same codec again: assigned, nothing changes.
    const ConversionSettings same = model->settings();
    find<CodecCard>("codec-keepVideo")->click();
    settle();
    // Compares the values only; the number of writes is left open for a click on the card already
    // selected.
    EXPECT_EQ(model->settings(), same);
}

TEST_F(SettingsPanelTest, WithoutAFolderTheAudioSectionSaysSo) {
    QStringList texts;
    // The hint is looked for by its text among the visible labels, so a hidden label with the same
    // words would not satisfy the check.
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (shown(l)) {
            texts << l->text();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Erst einen Ordner analysieren.")));
    EXPECT_FALSE(shown(find<QLabel>("unknownNote")));
    // Only the end of the text is fixed: with no files the count sentence is replaced by the
    // remark that no such tracks were found.
    EXPECT_TRUE(find<QLabel>("losslessDetail")->text().endsWith(QStringLiteral("gleich. Keine solchen Spuren gefunden.")));
    EXPECT_FALSE(shown(find<QLabel>("outputWarning")));
}

TEST_F(SettingsPanelTest, LanguagesCountsAndTheUnknownLanguageBlock) {
    // "fra" is selected although neither file has a French track, which sets up a selected
    // language without a row.
    model->updateSettings([](ConversionSettings& s) { s.audioLanguages = {"deu", "fra"}; });
    // With "deu" and "fra" selected, a.mkv (eng, und) has no matching track and b.mkv has one,
    // hence the "1 Dateien" below. The two truehd tracks of a.mkv make the "2 Spuren"; b.mkv keeps
    // the default codec and adds none.
    addMovies("/Filme", {{.name = "a.mkv", .audioLanguages = {"eng", "und"}, .audioCodec = "truehd"},
                         {.name = "b.mkv", .audioLanguages = {"deu"}}});
    settle();
    EXPECT_EQ(find<QCheckBox>("language-deu")->text(), QStringLiteral("Deutsch"));
    EXPECT_TRUE(find<QCheckBox>("language-deu")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("language-eng")->isChecked());
    // Rows follow the languages in the files, not the selection.
    EXPECT_EQ(find<QCheckBox>("language-fra"), nullptr);
    ASSERT_TRUE(shown(find<QLabel>("unknownNote")));
    EXPECT_TRUE(find<QLabel>("unknownNote")->text().startsWith(
        QStringLiteral("1 Dateien haben keine Spur in den gewählten Sprachen")));
    EXPECT_TRUE(find<QLabel>("losslessDetail")->text().endsWith(QStringLiteral(" Betrifft 2 Spuren.")));

    // Ticking English covers that file: the block goes; the unseen "fra" stays selected.
    find<QCheckBox>("language-eng")->click();
    settle();
    EXPECT_EQ(model->settings().audioLanguages, (std::set<std::string>{"deu", "eng", "fra"}));
    EXPECT_FALSE(shown(find<QLabel>("unknownNote")));

    // Unticking everything leaves an empty set.
    find<QCheckBox>("language-eng")->click();
    find<QCheckBox>("language-deu")->click();
    settle();
    // Both visible rows are off now. "fra" has no row to untick, so it is what remains.
    EXPECT_EQ(model->settings().audioLanguages, (std::set<std::string>{"fra"}));
}

// A scan's results change the counts, not the languages: the rows stay (a click on one is never lost
// to a rebuild) and only their counts are written.
TEST_F(SettingsPanelTest, NewResultsOfTheSameLanguagesUpdateTheCountsInPlace) {
    // The list is built by hand instead of with addMovies(), so that the files first stand there
    // without results and the results then arrive one by one during a scan.
    model->setRootURL(std::filesystem::path("/Filme"));
    std::vector<MutableFileItemPtr> items;
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
        items.push_back(std::make_shared<FileItem>(std::filesystem::path("/Filme") / name, "/Filme"));
    }
    model->setItems(items);
    model->setActivity(Activity::scanning(0, 3));
    model->setFileInfo(items[0]->id(), movieInfo(items[0]->id().path(), {.audioLanguages = {"deu", "eng"}}));
    // Called directly because the observer holds updates back while a scan runs. This first result
    // creates the language rows.
    panel->refresh();
    // A QPointer turns null when its widget is destroyed, so the check after the loop notices a
    // rebuilt row even if the new one has the same name.
    QPointer<QCheckBox> german = find<QCheckBox>("language-deu");
    ASSERT_TRUE(german);
    for (std::size_t i = 1; i < items.size(); ++i) {
        model->setFileInfo(items[i]->id(), movieInfo(items[i]->id().path(), {.audioLanguages = {"deu", "eng"}}));
        model->setActivity(Activity::scanning(static_cast<int>(i), 3));
        panel->refresh();
    }
    ASSERT_TRUE(german) << "the row was built anew";
    QStringList counts;
    // The labels beside the checkbox in its row. There must be exactly one, with the final count:
    // each of the three files has a German track.
    for (QLabel* label : german->parentWidget()->findChildren<QLabel*>()) {
        counts << label->text();
    }
    EXPECT_EQ(counts, QStringList{QStringLiteral("3 Dateien")});
}

TEST_F(SettingsPanelTest, CodecCardsFollowWhatTheFoundFfmpegCanEncode) {
    Tools limited = *model->tools();
    // One encoder is missing and the other present, so the test sees a locked and a usable card
    // side by side.
    limited.hasX265 = false;
    limited.hasSVTAV1 = true;
    model->setTools(limited);
    settle();
    auto* hevc = find<CodecCard>("codec-hevcX265");
    EXPECT_FALSE(hevc->isEnabled());
    // The reason takes the place of the usual summary on the locked card; the AV1 card keeps its
    // own text.
    EXPECT_EQ(hevc->summaryText(), QStringLiteral("Der installierte ffmpeg kann diesen Encoder nicht."));
    EXPECT_TRUE(find<CodecCard>("codec-av1SVT")->isEnabled());
    EXPECT_EQ(find<CodecCard>("codec-av1SVT")->summaryText(),
              QStringLiteral("Gleiche Kompression wie H.265, auf vielen Computern schneller"));
    const int writesBefore = settingsWrites;
    QTest::mouseClick(hevc, Qt::LeftButton);
    settle();
    EXPECT_EQ(settingsWrites, writesBefore);
}

TEST_F(SettingsPanelTest, NetworkShareWithoutRecycleBinWarnsOnlyWhenReplacing) {
    const char* warning = "Achtung: Das Netzlaufwerk hat keinen Papierkorb – das Original wird nach erfolgreicher "
                          "Prüfung endgültig gelöscht.";
    struct Case {
        // Empty means that no storage is known for the folder; no warning is expected then.
        std::optional<StorageLocation> storage;
        OutputMode mode;
        bool warns;
    };
    // The last value is the recycle bin flag, in which the two shares differ. The local disk has
    // it false as well and must still not warn, so the kind of storage counts too.
    const StorageLocation bare{StorageLocation::Kind::network("SMB"), "nas", std::nullopt, false};
    const StorageLocation withBin{StorageLocation::Kind::network("SMB"), "nas", std::nullopt, true};
    const StorageLocation local{StorageLocation::Kind::local(), "disk", std::nullopt, false};
    const std::vector<Case> cases = {
        {bare, OutputMode::replaceOriginal, true},     {bare, OutputMode::separateFolder, false},
        {withBin, OutputMode::replaceOriginal, false}, {local, OutputMode::replaceOriginal, false},
        {std::nullopt, OutputMode::replaceOriginal, false},
    };
    for (const Case& c : cases) {
        // Storage and mode are both set before settle(), so the panel is judged on the finished
        // combination. The cases follow one another on one panel, so a warning shown for the first
        // must vanish for the second.
        model->setStorage(c.storage);
        model->updateSettings([&](ConversionSettings& s) { s.outputMode = c.mode; });
        settle();
        EXPECT_EQ(shown(find<QLabel>("outputWarning")), c.warns);
        if (c.warns) {
            EXPECT_EQ(find<QLabel>("outputWarning")->text(), QString::fromUtf8(warning));
        }
    }
}

TEST_F(SettingsPanelTest, TheWholePanelIsLockedWhileTheModelWorks) {
    // The activities follow each other without an idle step between them, so the lock must also
    // survive a change from one kind of work to the next.
    for (const Activity& activity : {Activity::scanning(0, 1), Activity::sampling(0, 1), Activity::probeClip(0.1),
                                     Activity::converting()}) {
        model->setActivity(activity);
        settle();
        EXPECT_FALSE(find<CodecCard>("codec-av1SVT")->isEnabled());
        const int writesBefore = settingsWrites;
        QTest::mouseClick(find<CodecCard>("codec-av1SVT"), Qt::LeftButton);
        QTest::mouseClick(find<QCheckBox>("dropCommentary"), Qt::LeftButton);
        QTest::mouseClick(find<QLabel>("losslessDetail"), Qt::LeftButton);
        // Pending changes are delivered before the count is read, so an unchanged count cannot
        // come from a notification still waiting.
        model->deliverChanges();
        EXPECT_EQ(settingsWrites, writesBefore);
    }
    // Idle must undo the lock, otherwise a panel that stayed disabled for good would pass.
    model->setActivity(Activity::idle());
    settle();
    EXPECT_TRUE(find<CodecCard>("codec-av1SVT")->isEnabled());
}

} // namespace
} // namespace uitest
