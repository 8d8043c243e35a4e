/*
 * Opens the detail sheet for files of a live model and reads the result back from its labels.
 * After a change to the model or to the application palette, settle() comes first, and then the
 * same sheet is examined again, since it has to follow its file while open. Paths passed to the
 * reveal callback are collected in revealed.
 */
#include "tests/ui/TableViewFixture.h"

#include "ui/demo/QtDemoScreens.h"
#include "ui/detail/FileDetailSheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tabletest;
using uitest::Movie;
using uitest::settle;

namespace {

const std::filesystem::path root = "/Medien/Filme";

// Searches all levels below the widget and includes hidden labels, so a hit proves that the text
// exists in the sheet, not that it can be seen.
std::vector<std::string> texts(const QWidget& widget) {
    std::vector<std::string> result;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            result.push_back(label->text().toStdString());
        }
    }
    return result;
}

bool shows(const QWidget& widget, const std::string& text) {
    const auto all = texts(widget);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// For texts with a part the test does not want to pin down, such as the CRF in front of the
// measuring hint.
bool showsPart(const QWidget& widget, const std::string& part) {
    for (const auto& text : texts(widget)) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class DetailSheetTest : public TableViewTest {
protected:
    // The sheet works on the fixture's model and observer and its callback captures the fixture,
    // so it must not outlive the test. It is shown and settled before it is returned, ready for
    // its labels to be read.
    std::unique_ptr<FileDetailSheet> sheetFor(const FileItemPtr& item) {
        auto sheet = std::make_unique<FileDetailSheet>(*model, item, *observer,
                                                       [this](const std::vector<std::filesystem::path>& files) {
                                                           revealed.push_back(files);
                                                       });
        sheet->show();
        settle();
        return sheet;
    }
};

} // namespace

TEST_F(DetailSheetTest, AFileWithoutAPlanShowsItsHeaderAndItsProbeErrorOnly) {
    makeModel();
    auto pending = std::make_shared<FileItem>(root / "neu.mkv", root);
    auto broken = std::make_shared<FileItem>(root / "kaputt.mkv", root);
    // The markup in the message is deliberate: it has to appear as written, tags included.
    broken->setProbeError("ffprobe kann „kaputt.mkv“ nicht lesen: <b>Invalid data</b>");
    model->setRootURL(root);
    model->setItems({pending, broken});
    settle();

    auto sheet = sheetFor(pending);
    EXPECT_TRUE(shows(*sheet, "neu.mkv"));
    // Without a plan there is nothing to say about streams, so that section is not created at all.
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("streams")), nullptr);
    EXPECT_GE(sheet->minimumWidth(), 820);

    sheet = sheetFor(broken);
    EXPECT_TRUE(shows(*sheet, "ffprobe kann „kaputt.mkv“ nicht lesen: <b>Invalid data</b>"));
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            continue;
        }
        EXPECT_NE(label->textFormat(), Qt::RichText);
        // AutoText is ruled out along with RichText, because Qt would then recognise the tags in
        // the message and render them.
        EXPECT_NE(label->textFormat(), Qt::AutoText) << label->text().toStdString();
    }
    auto* reveal = sheet->findChild<QPushButton*>(QStringLiteral("revealButton"));
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    // One click makes one call, and that call carries just this file.
    EXPECT_EQ(revealed, (std::vector<std::vector<std::filesystem::path>>{{root / "kaputt.mkv"}}));
}

TEST_F(DetailSheetTest, StreamsSizesNotesAndAFailureOfAnAnalysedFile) {
    makeModel();
    addMovies(root, {{"a.mkv", 1'000'000'000, 3600, {"deu", "eng"}}});
    const auto file = model->items().front();
    auto sheet = sheetFor(file);

    ASSERT_NE(sheet->findChild<QWidget*>(QStringLiteral("streams")), nullptr);
    ASSERT_NE(sheet->findChild<QWidget*>(QStringLiteral("sizes")), nullptr);
    EXPECT_TRUE(shows(*sheet, "H.264 1920×1080, 25 fps, 8 Bit, 8,0 Mbit/s"));
    EXPECT_TRUE(showsPart(*sheet, "als Start, wird gemessen)"));
    EXPECT_TRUE(shows(*sheet, "Gesamt"));
    EXPECT_TRUE(shows(*sheet, "Kodierzeit"));
    // Nothing has been measured yet; the same label must turn up once the sample is stored.
    EXPECT_FALSE(shows(*sheet, "Stichprobe"));

    // It follows its file: a measurement for the current settings, then a failed conversion.
    SampleResult sample;
    sample.videoBitrate = 2'000'000;
    sample.qualityValue = 24;
    sample.vmafMean = 95.24;
    sample.steps = {{23, 0, 94.8}, {24, 0, 95.2}};
    // The model hands out its items as pointers to const, hence the cast. The sample is stored
    // under the key of the current settings, so it counts for these settings only.
    std::const_pointer_cast<FileItem>(file)->setSample(model->settings().videoKey(), sample);
    model->recompute();
    settle();
    EXPECT_TRUE(shows(*sheet, "Stichprobe"));
    // No worst value was set, so the text ends without a minimum in brackets.
    EXPECT_TRUE(shows(*sheet, "VMAF 95,2"));
    EXPECT_TRUE(shows(*sheet, "23 → 94,8 · 24 → 95,2"));
    EXPECT_FALSE(showsPart(*sheet, "als Start, wird gemessen)"));

    // Checked beforehand, so that the message found below can only come from the new status.
    EXPECT_FALSE(shows(*sheet, "ffmpeg brach ab."));
    model->setFileStatus(file->id(), JobStatus::failed("ffmpeg brach ab."));
    settle();
    // Stays false when no label carries the message, so the one expectation covers both its
    // presence and its being selectable.
    bool selectable = false;
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("ffmpeg brach ab.")) {
            selectable = label->textInteractionFlags() & Qt::TextSelectableByMouse;
        }
    }
    EXPECT_TRUE(selectable);

    // Another quality: another key, no measurement for it.
    model->updateSettings([](ConversionSettings& settings) { settings.quality = QualityLevel::medium; });
    settle();
    EXPECT_FALSE(shows(*sheet, "Stichprobe"));
}

namespace uitest {
namespace {

// Every label's text and colour, in the order of the sheet's widgets.
std::vector<std::pair<QString, QRgb>> labelColours(const QWidget& sheet) {
    std::vector<std::pair<QString, QRgb>> colours;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        // Asks whether a label would be seen with the sheet open, which leaves out those hidden
        // inside it.
        if (label->isVisibleTo(&sheet)) {
            colours.emplace_back(label->text(), label->palette().color(QPalette::WindowText).rgba());
        }
    }
    return colours;
}

// A sheet newly made under the dark palette is the yardstick: the open sheet must end up with the
// same texts and colours in the same order. A label that kept its old colour would show up as a
// difference.
TEST_F(DetailSheetTest, ASwitchBetweenLightAndDarkColoursTheSheetAsIfItWereMadeThen) {
    makeModel();
    addMovies(root, {{"a.mkv", 1'000'000'000, 3600, {"deu", "eng"}}});
    const auto file = model->items().front();
    model->setFileStatus(file->id(), JobStatus::failed("ffmpeg brach ab."));
    settle();
    // The palette belongs to the whole application, so the old one is kept to be put back at the
    // end.
    const QPalette light = QApplication::palette();
    auto sheet = sheetFor(file);
    const auto madeLight = labelColours(*sheet);

    QApplication::setPalette(QtDemoScreens::darkPalette());
    settle();
    const auto switchedDark = labelColours(*sheet);
    EXPECT_EQ(switchedDark, labelColours(*sheetFor(file)));
    // Without this the comparison above would also hold if neither sheet reacted to the palette.
    EXPECT_NE(switchedDark, madeLight);

    // Tests the way back to light and also leaves the palette as it was for the tests that follow.
    QApplication::setPalette(light);
    settle();
    EXPECT_EQ(labelColours(*sheet), madeLight);
}

} // namespace
} // namespace uitest
