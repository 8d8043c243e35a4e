/*
 * Checks how a short test clip is cut, named, saved, replaced, refused and cleaned up. The rules
 * for stretch and name are called directly with plain values, while the fixture tests scan real
 * clips, select a row and drive makeProbeClip through the task queue until the model is idle.
 * Results are read from the model's message and activity, from the clip folder on disk and from
 * the paths handed to the desktop. The clip folder is separate from the scanned one, so it has to
 * be listed on its own.
 */
#include "tests/model/OperationsSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace opstest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The start is 35 % of the playing time, but no later than a full minute before the end. For 600 s
// that gives 210; for 80 s it would be 28, but 80 - 60 = 20 is the latest start that leaves 60 s.
// Files of a minute or less are taken whole from 0.
TEST(ProbeClipRulesTest, TheStretchStartsAThirdInAndLastsAtMostAMinute) {
    struct Case {
        double duration, start, length;
    };
    for (const Case& c :
         {Case{600, 210, 60}, Case{80, 20, 60}, Case{30, 0, 30}, Case{60, 0, 60}, Case{2, 0, 2}}) {
        EXPECT_EQ(AppModel::probeClipSegment(c.duration), (Segment{c.start, c.length}))
            << c.duration;
    }
}

// The name is built from the source's stem, the codec, the quality and the extension of the chosen
// container, not that of the source: an mp4 source becomes an mkv clip and the other way round.
TEST(ProbeClipRulesTest, TheNameTellsTheSettings) {
    ConversionSettings hevc;
    hevc.codec = VideoCodecChoice::hevcX265;
    hevc.quality = QualityLevel::high;
    hevc.container = OutputContainer::mkv;
    EXPECT_EQ(AppModel::probeClipName("/Filme/Urlaub 2019.mp4", hevc),
              "Urlaub 2019 \u2013 Probeclip HEVC Hoch.mkv");
    ConversionSettings keep;
    keep.codec = VideoCodecChoice::keepVideo;
    keep.quality = QualityLevel::maximal;
    keep.container = OutputContainer::mp4;
    EXPECT_EQ(AppModel::probeClipName("/Filme/Film.mkv", keep),
              "Film \u2013 Probeclip beibehalten Maximal.mp4");
}

// 250 bytes, mostly two-byte characters.
std::string longStem() {
    std::string stem = "Film ";
    // The size grows from 5 in steps of two bytes and the loop ends at 245; the closing letter
    // makes 246, and a four-byte extension brings the file name to 250.
    while (stem.size() < 244) {
        stem += "\u00E4";
    }
    return stem + "x";
}

TEST(ProbeClipRulesTest, ALongNameIsShortenedAtACharacterAndKeepsWhatItTells) {
    ConversionSettings hevc;
    hevc.codec = VideoCodecChoice::hevcX265;
    hevc.quality = QualityLevel::high;
    hevc.container = OutputContainer::mkv;
    const std::string stem = longStem();
    // The suffix takes 28 bytes in UTF-8, as the dash alone needs three. Of the 255 bytes allowed
    // below, at most 227 are left for the 246 bytes of the stem, so it has to be cut.
    const std::string suffix = " \u2013 Probeclip HEVC Hoch.mkv";
    const std::string name = AppModel::probeClipName("/Filme/" + stem + ".mp4", hevc);
    ASSERT_LE(name.size(), 255u);
    ASSERT_TRUE(name.ends_with(suffix)) << name;
    const std::string kept = name.substr(0, name.size() - suffix.size());
    EXPECT_TRUE(stem.starts_with(kept));
    // A UTF-8 continuation byte has the top bits 10. If the first dropped byte were one, its lead
    // byte would still be in the kept part and the name would end in half a character.
    EXPECT_NE(static_cast<unsigned char>(stem[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
}

class ProbeClipTest : public OperationsTest {
protected:
    // A folder that does not exist yet counts as empty. The check comes first because
    // directory_iterator throws on a missing path. The listing takes in whatever lies there, so a
    // leftover under an unexpected name shows up too.
    std::vector<fs::path> clipFolderEntries() const {
        std::vector<fs::path> found;
        std::error_code ec;
        if (fs::exists(AppModel::probeClipFolder(), ec)) {
            for (const auto& entry : fs::directory_iterator(AppModel::probeClipFolder())) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // Needs a folder with at least one file, as at(0) throws otherwise. The first item is selected
    // because makeProbeClip works on the selection.
    std::unique_ptr<AppModel> scannedModel(const fs::path& folder, AppServices s) {
        auto model = startedModel(std::move(s));
        scan(*model, folder);
        model->setSelection({model->items().at(0)->id()});
        return model;
    }
};

TEST_F(ProbeClipTest, AClipIsSavedIntoTheVideosFolderAndShown) {
    TempDir folder;
    addClip("plain.mkv", folder / "Urlaub.mkv");
    auto model = scannedModel(folder.path(), services());
    std::vector<double> fractions;
    auto watch = model->subscribe([&](const ChangeSet& changes) {
        if (changes.fields.has(AppModel::Field::activity) && model->activity().is(Activity::Kind::probeClip)) {
            fractions.push_back(model->activity().fraction());
        }
    });
    const fs::path clip = AppModel::probeClipFolder() / "Urlaub \u2013 Probeclip HEVC Hoch.mkv";
    // Both rounds use the same source and settings and hence the same name, so the second has to
    // write over the first.
    for (int time = 0; time < 2; ++time) {
        model->makeProbeClip();
        // The activity is set by the call itself, before the queue has run anything.
        EXPECT_EQ(model->activity(), Activity::probeClip(0));
        ASSERT_TRUE(runUntilIdle(*model));
        EXPECT_EQ(
            model->message(),
            "Probeclip gespeichert: Urlaub \u2013 Probeclip HEVC Hoch.mkv \u2013 auf das NAS kopieren und am "
            "Fernseher testen.");
        EXPECT_EQ(clipFolderEntries(), std::vector<fs::path>{clip}) << "the second clip replaces the first";
    }
    // The desktop is asked once per clip, so the same path is listed twice.
    EXPECT_EQ(desktop.revealed, (std::vector<fs::path>{clip, clip}));
    for (double fraction : fractions) {
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
    EXPECT_TRUE(sleepInhibitor.events.empty()) << "a probe clip keeps nobody awake";
}

TEST_F(ProbeClipTest, ASourceWithANameNearTheLimitGetsItsClipOverAnEarlierOne) {
    TempDir folder;
    addClip("plain.mkv", folder / (longStem() + ".mkv"));
    auto model = scannedModel(folder.path(), services());
    ConversionSettings settings = model->settings();
    // The expected path comes from probeClipName with the model's own settings, so the test does
    // not depend on where the long name is cut.
    const fs::path clip = AppModel::probeClipFolder() / AppModel::probeClipName(folder / (longStem() + ".mkv"), settings);
    testsupport::writeFile(clip, "an earlier clip of this file");
    model->makeProbeClip();
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(model->message(), "Probeclip gespeichert: " + clip.filename().string() +
                                    " \u2013 auf das NAS kopieren und am Fernseher testen.");
    EXPECT_EQ(clipFolderEntries(), std::vector<fs::path>{clip});
    // The name alone would not tell whether the old file was replaced, so its content is compared
    // as well.
    EXPECT_NE(testsupport::readFile(clip), "an earlier clip of this file");
}

// Three selections are ignored without a message: none at all, a folder row although it holds
// analysed files, and a file whose analysis failed. A single analysed file without a playing time
// is treated differently in the next test: it gets a message.
TEST_F(ProbeClipTest, NothingHappensWithoutASingleAnalysedFileSelected) {
    TempDir folder;
    addClip("plain.mkv", folder / "Serie" / "a.mkv");
    addClip("plain.mkv", folder / "Serie" / "b.mkv");
    addClip("not-a-video.mkv", folder / "Serie" / "kaputt.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    for (const std::set<RowID>& selection :
         {std::set<RowID>{}, std::set<RowID>{model->folderID("Serie")},
          std::set<RowID>{itemNamed(*model, "kaputt.mkv")->id()}}) {
        model->setSelection(selection);
        model->makeProbeClip();
        EXPECT_FALSE(model->isBusy());
        EXPECT_FALSE(model->message());
    }
    EXPECT_TRUE(clipFolderEntries().empty());
}

TEST_F(ProbeClipTest, AFileWithoutAPlayingTimeIsRefused) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    auto model = scannedModel(folder.path(), services());
    MediaInfo info = *model->items()[0]->info();
    // The scan has found a real duration, so the info is copied, set to zero and put back. The
    // refusal is expected at once, without running the queue.
    info.duration = 0;
    model->setFileInfo(model->items()[0]->id(), info);
    model->makeProbeClip();
    EXPECT_FALSE(model->isBusy());
    ASSERT_TRUE(model->message());
    EXPECT_NE(model->message()->find("a.mkv"), std::string::npos);
    EXPECT_TRUE(clipFolderEntries().empty());
}

TEST_F(ProbeClipTest, AFailedClipIsReportedAndRemoved) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    AppServices s = services();
    // Only ffmpeg is replaced after the normal search; the other tools stay as located. The scan
    // still has to yield an analysed file, or makeProbeClip would do nothing and the failure would
    // not be reached.
    s.locateTools = [](std::stop_token stop) {
        Tools tools = Tools::locate(stop);
        tools.ffmpeg = testsupport::fakesDir() / "ffmpeg_fails_midway";
        return tools;
    };
    auto model = scannedModel(folder.path(), std::move(s));
    model->makeProbeClip();
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(model->message(), "Probeclip fehlgeschlagen: Error while encoding: the stand-in always fails");
    EXPECT_TRUE(clipFolderEntries().empty()) << "no partial clip under any name";
    EXPECT_TRUE(desktop.revealed.empty());
}

TEST_F(ProbeClipTest, AStoppedClipLeavesNothingAndSaysNothing) {
    TempDir folder;
    addClip("long.mkv", folder / "a.mkv");
    auto model = scannedModel(folder.path(), services());
    model->makeProbeClip();
    // Waiting for a fraction above zero makes sure that the encode is under way when it is
    // stopped. The long clip gives it time to be caught there.
    ASSERT_TRUE(queue.runUntil([&] { return model->activity().fraction() > 0; }));
    model->stop();
    // The stop is complete only when the model is idle; the folder is looked at after that.
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_FALSE(model->message());
    EXPECT_TRUE(clipFolderEntries().empty());
    EXPECT_TRUE(desktop.revealed.empty());
}

} // namespace
