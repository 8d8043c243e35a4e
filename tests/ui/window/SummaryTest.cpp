// The summary above the table: scan progress, tiles, warnings, the run box and the notice.
#include "tests/ui/UiFixture.h"
#include "ui/window/MessageBanner.h"
#include "ui/window/StatTile.h"
#include "ui/window/SummaryView.h"

#include <QLabel>
#include <QProgressBar>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest/QTest>

namespace uitest {
namespace {

using Face = std::pair<std::string, std::string>;

// The tests drive the model and read the result from the widgets, found by object name, with
// settle() in between. The summary stands alone, without the main window, at a size set once.
class SummaryTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        makeModel();
        summary = std::make_unique<SummaryView>(*observer);
        summary->resize(1000, 300);
        summary->show();
    }
    // A test may end with a scan or sampling still active, so the activity is reset while the
    // summary exists, and the summary goes before the base class clears up.
    void TearDown() override {
        model->setActivity(Activity::idle());
        summary.reset();
        UiTest::TearDown();
    }
    StatTile* tile(const char* name) { return summary->findChild<StatTile*>(QString::fromUtf8(name)); }
    QLabel* label(const char* name) { return summary->findChild<QLabel*>(QString::fromUtf8(name)); }
    // isVisibleTo() asks whether the widget would show if the summary did; a hidden parent in
    // between counts as hidden.
    bool shown(QWidget* widget) { return widget->isVisibleTo(summary.get()); }
    // Settles first, so a test can change the model and read a tile in the next line.
    std::pair<std::string, std::string> face(const char* name) {
        settle();
        return {tile(name)->value().toStdString(), tile(name)->caption().toStdString()};
    }

    std::unique_ptr<SummaryView> summary;
};

TEST_F(SummaryTest, ScanShowsItsProgressInPlaceOfTheTiles) {
    model->setActivity(Activity::scanning(0, 0));
    settle();
    EXPECT_EQ(label("scanLabel")->text(), QStringLiteral("Suche Videodateien …"));
    auto* bar = summary->findChild<QProgressBar*>();
    // With a total of 0 the bar still runs from 0 to 1: a QProgressBar whose minimum and maximum
    // are both 0 would turn into a busy indicator.
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(shown(tile("tileBefore")));

    model->setActivity(Activity::scanning(3, 1200));
    settle();
    EXPECT_EQ(label("scanLabel")->text(), QStringLiteral("Analysiere 3 von 1200 Dateien …"));
    EXPECT_EQ(bar->maximum(), 1200);

    model->setActivity(Activity::sampling(0, 2));
    settle();
    EXPECT_FALSE(shown(label("scanLabel")));
    EXPECT_TRUE(shown(tile("tileBefore")));
}

// The count changes up to ten times a second: it repaints its line without laying out the summary (and
// so the window) again, and the line shows the whole text at its own label's height.
TEST_F(SummaryTest, TheScanCountChangesWithoutLayingOutTheSummary) {
    // Switching to the scan line may lay out the summary by itself, so that happens and settles
    // before the filter starts counting.
    model->setActivity(Activity::scanning(3, 1200));
    settle();
    QLabel* count = label("scanLabel");
    EXPECT_EQ(count->height(), count->sizeHint().height());

    struct LayoutRequests : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            seen += event->type() == QEvent::LayoutRequest ? 1 : 0;
            // The filter just counts: false lets the event go on to its receiver.
            return false;
        }
    } requests;
    summary->installEventFilter(&requests);
    // Watches the widget two levels above the label as well. Should that be the summary itself, Qt
    // keeps a single filter, so no event counts twice.
    count->parentWidget()->parentWidget()->installEventFilter(&requests);
    // The text grows from "3 von 1200" to "1199 von 123456", so the label's size hint changes,
    // which would normally ask for a new layout.
    for (int done : {4, 50, 1199}) {
        model->setActivity(Activity::scanning(done, 123'456));
        settle();
    }
    EXPECT_EQ(requests.seen, 0);
    EXPECT_EQ(count->text(), QStringLiteral("Analysiere 1199 von 123456 Dateien …"));
    EXPECT_GE(count->width(), count->sizeHint().width());
    EXPECT_EQ(count->height(), count->sizeHint().height());
}

TEST_F(SummaryTest, AnEmptyFolderShowsZerosTheDashAndTheNotice) {
    model->setRootURL(std::filesystem::path("/Leer"));
    model->setMessage("Keine Videos gefunden.");
    settle();
    EXPECT_EQ(face("tileBefore"), (Face("0 KB", "Vorher")));
    EXPECT_EQ(face("tileAfter"), (Face("0 KB", "Nachher (geschätzt)")));
    EXPECT_EQ(face("tileSaving"), (Face("0 KB", "Ersparnis ca. 0 %")));
    EXPECT_EQ(face("tileTime"), (Face("–", "Dauer (geschätzt)")));
    EXPECT_FALSE(shown(tile("tileStorage")));
    EXPECT_FALSE(shown(label("warningIncomplete")));

    auto* banner = summary->findChild<MessageBanner*>();
    EXPECT_TRUE(shown(banner));
    EXPECT_EQ(banner->text(), QStringLiteral("Keine Videos gefunden."));
    // The close button clears the message in the model and the banner follows from that, so a
    // later message brings it back.
    QTest::mouseClick(banner->findChild<QToolButton*>(QStringLiteral("closeBanner")), Qt::LeftButton);
    EXPECT_FALSE(model->message().has_value());
    settle();
    EXPECT_FALSE(shown(banner));
    model->setMessage("Neu");
    settle();
    EXPECT_TRUE(shown(banner));
}

TEST_F(SummaryTest, TilesSumTheFolderAndNeverShowANegativeSaving) {
    model->setStorage(StorageLocation{StorageLocation::Kind::network("SMB"), "Medien", "smb://nas/medien", false});
    // 4LL << 30 is 4 × 2^30 bytes and shows as "4,0 GB" below, so a GB here is 2^30 bytes. The LL
    // matters: the shift would overflow a 32-bit int.
    addMovies("/Filme", {{.name = "a.mkv", .size = 4LL << 30}});
    const Totals totals = model->totals();
    ASSERT_GT(totals.sourceBytes, totals.estimatedBytes);
    EXPECT_EQ(face("tileStorage"), (Face("Netzwerk (SMB)", "Speicherort")));
    QTextDocument tip;
    // Rendering the tooltip as HTML gives the text a user reads; markup left unescaped in a volume
    // name would vanish from it.
    tip.setHtml(tile("tileStorage")->toolTip());
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("Medien – smb://nas/medien"));

    // A volume name that looks like markup shows as written.
    model->setStorage(StorageLocation{StorageLocation::Kind::local(), "<b>Platte</b>", std::nullopt, false});
    settle();
    tip.setHtml(tile("tileStorage")->toolTip());
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("<b>Platte</b>"));
    model->setStorage(StorageLocation{StorageLocation::Kind::network("SMB"), "Medien", "smb://nas/medien", false});
    EXPECT_EQ(face("tileBefore").first, "4,0 GB");
    EXPECT_NE(face("tileTime").first, "–");

    // An estimate above the source: the saving stays at zero.
    const MutableFileItemPtr& item = records.front();
    SizeEstimate bigger = *item->estimate();
    // 8 GB of video against a source of 4 GB would save less than nothing; size and percentage
    // both stop at zero.
    bigger.videoBytes = 8.0 * (1LL << 30);
    item->setEstimate(bigger);
    EXPECT_EQ(face("tileSaving"), (Face("0 KB", "Ersparnis ca. 0 %")));
}

TEST_F(SummaryTest, WarningsCountUnusableFilesWithoutASingularForm) {
    addMovies("/Filme", {{.name = "a.mkv"}, {.name = "b.mkv"}});
    records[0]->setMayBeIncomplete(true);
    auto broken = std::make_shared<FileItem>(std::filesystem::path("/Filme/kaputt.mkv"), "/Filme");
    broken->setProbeError("kaputt");
    // The unreadable file joins the other two by hand, and setItems() then hands over the whole
    // list: of three files one is incomplete and one is broken.
    records.push_back(broken);
    model->setItems(records);
    settle();
    EXPECT_TRUE(shown(label("warningIncomplete")));
    EXPECT_EQ(label("warningIncomplete")->text(),
              QStringLiteral("1 Dateien werden evtl. noch kopiert – später neu analysieren"));
    EXPECT_EQ(label("warningErrors")->text(), QStringLiteral("1 nicht lesbar"));
}

TEST_F(SummaryTest, RunBoxShowsTheLiveBarThenTheResult) {
    addMovies("/Filme", {{.name = "a.mkv"}, {.name = "b.mkv"}});
    RunStats run;
    run.started = model->now();
    run.total = 1200;
    run.converted = 1000;
    // 10 GB before and 6 GB after give "4,0 GB gespart (−40 %)", as 4 is 40 % of 10.
    run.bytesBefore = 10LL << 30;
    run.bytesAfter = 6LL << 30;
    model->setRun(run);
    model->setActivity(Activity::converting());
    settle();
    auto* box = summary->findChild<QWidget*>(QStringLiteral("runProgress"));
    ASSERT_TRUE(shown(box));
    QStringList texts;
    for (QLabel* l : box->findChildren<QLabel*>()) {
        // Labels hidden within the box are left out, so the list holds the texts on display.
        if (l->isVisibleTo(box)) {
            texts << l->text();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Konvertiere …"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("1000 von 1200 fertig"))) << texts.join('|').toStdString();
    EXPECT_EQ(label("runSoFar")->text(), QStringLiteral("Bisher: 10,0 GB → 6,0 GB, 4,0 GB gespart (−40 %)"));
    EXPECT_EQ(face("tileTime").second, "Dauer (geschätzt)"); // no rate known yet

    model->setIsPaused(true);
    settle();
    EXPECT_TRUE(box->findChildren<QLabel*>().end() !=
                std::find_if(box->findChildren<QLabel*>().begin(), box->findChildren<QLabel*>().end(),
                             [](QLabel* l) { return l->text() == QStringLiteral("Pausiert"); }));
    model->setIsPaused(false);

    model->updateRun([](RunStats& r) {
        r.failed = 1;
        // 1200 files less 1000 converted and 1 failed leave 199 for "abgebrochen", and 65 minutes
        // read "1 h 5 min".
        r.finished = r.started + std::chrono::minutes(65);
    });
    model->setActivity(Activity::idle());
    settle();
    EXPECT_TRUE(shown(label("runResult")));
    EXPECT_EQ(label("runResult")->text(),
              QStringLiteral("Fertig: 1000 konvertiert · 1 mit Fehler · 199 abgebrochen – Dauer 1 h 5 min"));
    EXPECT_TRUE(shown(label("runSoFar")));

    // The result stays on display after the run has ended; the box goes once the run is taken out
    // of the model.
    model->setRun(std::nullopt);
    settle();
    EXPECT_FALSE(shown(box));
}

} // namespace
} // namespace uitest
