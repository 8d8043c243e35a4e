// How the table's columns share a width that is too small for their ideal widths, and how they
// follow the table's width and the user's own widths.
#include "tests/ui/TableViewFixture.h"
#include "ui/table/ColumnWidths.h"
#include "ui/table/TableColumns.h"
#include "ui/table/TableHeader.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <numeric>

namespace tabletest {
namespace {

using ColumnWidths::Room;
using uitest::settle;

int sum(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

TEST(ColumnFit, TheNameGivesWayFirstThenTheOthersInProportionThenTheNameAgainThenTheMinimums) {
    // name (ideal 200, floor 60, minimum 40), two others and a fixed first column.
    const std::vector<Room> columns{{20, 20, 20, true}, {200, 60, 40}, {100, 80, 50}, {130, 90, 60}};
    struct Case {
        const char* what;
        int available;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"room for all", 500, {20, 200, 100, 130}},
        {"a little short: the name alone", 430, {20, 180, 100, 130}},
        {"the name at its least usual width", 390, {20, 140, 100, 130}},
        {"the others share by what they can give (20 and 40)", 360, {20, 140, 90, 110}},
        {"the others at their floors", 330, {20, 140, 80, 90}},
        {"the name below its usual width", 290, {20, 100, 80, 90}},
        {"the name at its own minimum", 230, {20, 40, 80, 90}},
        {"the others below their floors (30 and 30)", 200, {20, 40, 65, 75}},
        {"every minimum reached: too wide still", 100, {20, 40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> widths = ColumnWidths::fitted(columns, 1, 140, c.available);
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(ColumnFit, ColumnsKeptByHandNeverChangeAndTheRoundingEndsExactlyAtTheWidth) {
    const std::vector<Room> columns{{200, 60, 40, true}, {101, 50, 50}, {103, 50, 50}, {107, 50, 50}, {50, 50, 50, true}};
    const std::vector<int> widths = ColumnWidths::fitted(columns, 0, 160, 450);
    EXPECT_EQ(widths[0], 200);
    EXPECT_EQ(widths[4], 50);
    EXPECT_EQ(sum(widths), 450);
    // 111 px shared by 51, 53 and 57 px to spare.
    EXPECT_EQ(widths, (std::vector<int>{200, 65, 67, 68, 50}));
}

class ColumnFitViewTest : public TableViewTest {
protected:
    // The files of a folder with subfolders: the first column is at its widest.
    void fillFolder() {
        makeModel();
        addMovies("/Medien/Filme", {{"Serie/Staffel 1/Eine Folge mit einem langen Namen.mkv", 900'000'000, 2400, {"deu", "eng"}},
                         {"Serie/Staffel 1/Folge 2.mkv", 800'000'000, 2500, {"deu"}},
                         {"Film.mkv", 4'000'000'000, 7200, {"deu"}}});
        makeView();
        settle();
    }

    int width(TableColumn column) const { return view->header()->sectionSize(int(column)); }

    // Drags the right edge of `column`'s header section by `by` pixels, as the user does.
    void dragEdge(TableColumn column, int by) {
        QHeaderView* header = view->header();
        const int edge = header->sectionViewportPosition(int(column)) + header->sectionSize(int(column)) - 1;
        const QPoint from(edge, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(by, 0)), header->viewport()->mapToGlobal(QPointF(from + QPoint(by, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(by, 0));
        settle();
    }

    void expectAllInSight() {
        const QHeaderView* header = view->header();
        EXPECT_LE(header->length(), view->viewport()->width());
        const int status = int(TableColumn::status);
        EXPECT_LE(header->sectionViewportPosition(status) + header->sectionSize(status), view->viewport()->width());
    }
};

TEST_F(ColumnFitViewTest, TheColumnsFollowTheTablesWidthBothWays) {
    fillFolder();
    view->resize(1600, 400);
    settle();
    const int wideName = width(TableColumn::name);
    EXPECT_GE(wideName, tableColumns[std::size_t(TableColumn::name)].idealWidth);
    view->resize(760, 400);
    settle();
    expectAllInSight();
    EXPECT_LT(width(TableColumn::name), wideName);
    view->resize(1600, 400);
    settle();
    EXPECT_EQ(width(TableColumn::name), wideName);
    EXPECT_EQ(view->header()->length(), view->viewport()->width());
}

TEST_F(ColumnFitViewTest, AColumnWidenedByHandKeepsItsWidthWhenTheTableNarrows) {
    fillFolder();
    view->resize(1600, 400);
    settle();
    const int video = width(TableColumn::video);
    dragEdge(TableColumn::video, 60);
    ASSERT_EQ(width(TableColumn::video), video + 60);
    view->resize(900, 400);
    settle();
    EXPECT_EQ(width(TableColumn::video), video + 60);
    // The others still gave way for it.
    EXPECT_LT(width(TableColumn::name), tableColumns[std::size_t(TableColumn::name)].idealWidth);
    // Dragged below its least width, a column goes back to it.
    dragEdge(TableColumn::duration, -200);
    EXPECT_EQ(width(TableColumn::duration), tableColumns[std::size_t(TableColumn::duration)].minWidth);
}

TEST_F(ColumnFitViewTest, ASizeTitleTooWideForItsColumnGoesOnToASecondLineAndTheHeaderGrows) {
    fillFolder();
    view->resize(1600, 400);
    settle();
    auto& header = view->tableHeader();
    const int oneLine = header.height();
    const int after = int(TableColumn::sizeAfter);
    EXPECT_EQ(header.shownTitle(after), QStringLiteral("Größe (Nachher)"));
    view->resize(760, 400);
    settle();
    ASSERT_LT(header.sectionSize(after), header.oneLineWidth(after));
    EXPECT_EQ(header.shownTitle(after), QStringLiteral("Größe\n(Nachher)"));
    EXPECT_GT(header.height(), oneLine);
    view->resize(1600, 400);
    settle();
    EXPECT_EQ(header.shownTitle(after), QStringLiteral("Größe (Nachher)"));
    EXPECT_EQ(header.height(), oneLine);
}

} // namespace
} // namespace tabletest
