// How the table's columns share a width that is too small for their ideal widths, and how they
// follow the table's width and the user's own widths.
#include "tests/ui/TableViewFixture.h"
#include "ui/table/ColumnWidths.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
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

// fitted() gets the columns, the index of the name (1), the name's usual least width (140) and the
// width to fill. The ideals add up to 450, so each case is short by 450 less `available`. The
// shortage is taken in four steps, each starting only when the one before has nothing left to
// give. The name's own floor of 60 shows in no result: the name stops at 140 and then at 40.
TEST(ColumnFit, TheNameGivesWayFirstThenTheOthersInProportionThenTheNameAgainThenTheMinimums) {
    // name (ideal 200, floor 60, minimum 40), two others and a fixed first column.
    const std::vector<Room> columns{{20, 20, 20, true}, {200, 60, 40}, {100, 80, 50}, {130, 90, 60}};
    struct Case {
        const char* what;
        int available;
        std::vector<int> widths;
    };
    // At 360 the columns are 90 short: the name gives 60 (200 to 140) and the other 30 split as 10
    // and 20. At 200 they are 250 short: the name has given 160, the others 60 down to their
    // floors, and the last 30 split as 15 and 15. Room beyond the ideals stays unused, so 500
    // yields 450 in all; at 100 the minimums win and the sum is 170.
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

// The name (index 0) is itself fixed here, so its usual 160 plays no part and the whole shortage,
// 561 - 450 = 111, falls on the three columns in the middle.
TEST(ColumnFit, ColumnsKeptByHandNeverChangeAndTheRoundingEndsExactlyAtTheWidth) {
    const std::vector<Room> columns{{200, 60, 40, true}, {101, 50, 50}, {103, 50, 50}, {107, 50, 50}, {50, 50, 50, true}};
    const std::vector<int> widths = ColumnWidths::fitted(columns, 0, 160, 450);
    EXPECT_EQ(widths[0], 200);
    EXPECT_EQ(widths[4], 50);
    // The exact widths would be about 65.8, 66.5 and 67.7. The expected 65, 67 and 68 are the
    // steps of their running total rounded down (65, 132, 200), so no pixel is lost or added at
    // the end.
    EXPECT_EQ(sum(widths), 450);
    // 111 px shared by 51, 53 and 57 px to spare.
    EXPECT_EQ(widths, (std::vector<int>{200, 65, 67, 68, 50}));
}

// A SortArrow names the sorted column and the width it needs with its arrow. The results read as
// the plain fit with pixels moved from the name to that column afterwards, so the sum stays what
// it was.
TEST(ColumnFit, TheSortedColumnTakesWhatItLacksForItsArrowFromTheNameAlone) {
    // A fixed first column, the name (minimum 40), two others; the widths fit as the cases above.
    const std::vector<Room> columns{{20, 20, 20, true}, {200, 60, 40}, {100, 80, 50}, {130, 90, 60}};
    struct Case {
        const char* what;
        int available;
        ColumnWidths::SortArrow arrow;
        std::vector<int> widths;
    };
    // At 330 the plain fit gives column 2 its floor of 80; it needs 92, so the name drops by 12 to
    // 128. At 240 the name stands at 50 and can give only 10 of the 20 asked for, which leaves
    // column 2 at 90. At 230 the name is already at 40 and gives nothing.
    const Case cases[] = {
        {"no column sorts", 330, {}, {20, 140, 80, 90}},
        {"the name sorts: it is what is left", 330, {1, 150}, {20, 140, 80, 90}},
        {"wide enough for its arrow", 330, {3, 90}, {20, 140, 80, 90}},
        {"12 px short: the name gives them", 330, {2, 92}, {20, 128, 92, 90}},
        {"at its ideal width", 500, {2, 92}, {20, 200, 100, 130}},
        {"the name gives no more than down to its minimum", 230, {2, 100}, {20, 40, 80, 90}},
        {"the name near its minimum", 240, {2, 100}, {20, 40, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColumnWidths::fitted(columns, 1, 140, c.available, c.arrow), c.widths);
    }
    // A column the user sized keeps its width, and the name its own.
    std::vector<Room> kept = columns;
    // At 70 px the column lacks 22 of the 92 its arrow asks for, yet the result must equal that of
    // the call without an arrow.
    kept[2] = {70, 70, 70, true};
    EXPECT_EQ(ColumnWidths::fitted(kept, 1, 140, 330, {2, 92}), ColumnWidths::fitted(kept, 1, 140, 330));
}

// Checks the same rules through a real view: the tests fill the model, resize the view and read
// the header's section sizes. settle() stands between each change and the reading that depends on
// it, as the widths may still be the old ones before.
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

    // Short files with one track of no known language, in one folder below the opened one.
    static std::vector<uitest::Movie> episodes(const std::string& folder) {
        std::vector<uitest::Movie> movies;
        // 25 files, so that twelve can later deviate and thirteen still form the majority.
        for (int i = 1; i <= 25; ++i) {
            movies.push_back({folder + "/Folge " + std::to_string(i) + ".mkv", 1'000'000, 60, {"und"}});
        }
        return movies;
    }

    int width(TableColumn column) const { return view->header()->sectionSize(int(column)); }

    // Drags the right edge of `column`'s header section by `by` pixels, as the user does.
    void dragEdge(TableColumn column, int by) {
        QHeaderView* header = view->header();
        // The last pixel that belongs to the section: a press there grabs the edge for resizing,
        // while one in the middle would count as a click that sorts.
        const int edge = header->sectionViewportPosition(int(column)) + header->sectionSize(int(column)) - 1;
        const QPoint from(edge, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
        // A move is caused by no button but must report the left one as held, or the header would
        // not take it for a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(by, 0)), header->viewport()->mapToGlobal(QPointF(from + QPoint(by, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers before it returns and takes no ownership, so the event can live on
        // the stack.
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
    // At least the ideal, not exactly it: the header fills the whole viewport at this width, as
    // the last check states, whereas fitted() hands out nothing beyond the ideals.
    EXPECT_GE(wideName, tableColumns[std::size_t(TableColumn::name)].idealWidth);
    view->resize(760, 400);
    settle();
    expectAllInSight();
    EXPECT_LT(width(TableColumn::name), wideName);
    view->resize(1600, 400);
    settle();
    // Getting the very same width back shows that the fit starts from the ideals each time and not
    // from the narrowed widths.
    EXPECT_EQ(width(TableColumn::name), wideName);
    EXPECT_EQ(view->header()->length(), view->viewport()->width());
}

TEST_F(ColumnFitViewTest, TheToneColumnTakesTheRoomItsCellsShowAndGivesItBackForAnotherFolder) {
    makeModel();
    addMovies("/Medien/Serie", episodes("Staffel 1"));
    makeView();
    view->resize(760, 400);
    settle();
    // Tracks of no known language: "??" alone in every cell.
    const int unknown = width(TableColumn::audio);
    const int name = width(TableColumn::name);
    EXPECT_EQ(unknown, tableColumns[std::size_t(TableColumn::audio)].minWidth);

    // Twelve of the files get two tracks: the folder row says "12 abweichend", and says it whole.
    for (std::size_t i = 13; i < records.size(); ++i) {
        // Indexes 13 to 24 of the 25 records, so twelve files differ from the thirteen that keep
        // their single unknown track.
        uitest::Movie other{records[i]->name(), 1'000'000, 60, {"deu", "eng"}};
        model->setFileInfo(records[i]->id(), uitest::movieInfo(records[i]->url(), other));
    }
    model->recompute();
    settle();
    const QModelIndex folder = view->tableModel().index(0, int(TableColumn::audio));
    // Lays the folder's cell out in its real rectangle, as the delegate would. `shown` stays false
    // both when the text is missing and when its run was narrowed, so only the uncut text passes.
    const CellBlock block = view->delegate().block(folder, CellStyle{view->palette(), view->font(), false});
    bool shown = false;
    for (const PlacedRun& placed : placeBlock(block, view->visualRect(folder))) {
        if (placed.shownText() == QStringLiteral("12 abweichend")) {
            shown = !placed.narrowed;
        }
    }
    EXPECT_TRUE(shown);
    EXPECT_GT(width(TableColumn::audio), unknown);
    EXPECT_LT(width(TableColumn::name), name);
    expectAllInSight();

    // Another folder: what the files before showed no longer takes room.
    addMovies("/Medien/Andere Serie", episodes("Staffel 2"));
    settle();
    // Equal to the pixel, since the new folder holds the same kind and number of files as the
    // first one did at the start.
    EXPECT_EQ(width(TableColumn::audio), unknown);
    EXPECT_EQ(width(TableColumn::name), name);
}

TEST_F(ColumnFitViewTest, AClickOnAHeaderChangesOnlyTheNameAndTheColumnsSortedBeforeAndAfter) {
    makeModel();
    addMovies("/Medien/Serie", episodes("Staffel 1"));
    makeView();
    view->resize(760, 400);
    settle();
    const auto widths = [&] {
        std::vector<int> all;
        for (int column = 0; column < tableColumnCount; ++column) {
            all.push_back(view->header()->sectionSize(column));
        }
        return all;
    };
    const std::vector<int> byName = widths();
    int sortedBefore = int(TableColumn::name);
    std::vector<int> before = byName;
    // Ends with the name, the column sorted at the start, so that the widths after the last click
    // can be compared with `byName`.
    for (const TableColumn column : {TableColumn::duration, TableColumn::sizeBefore, TableColumn::sizeAfter, TableColumn::name}) {
        SCOPED_TRACE(tableColumns[std::size_t(column)].title);
        QHeaderView* header = view->header();
        // The middle of the section, clear of both edges, where a press would start a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(int(column)) + header->sectionSize(int(column)) / 2,
                                 header->height() / 2));
        settle();
        ASSERT_EQ(header->sortIndicatorSection(), int(column));
        const std::vector<int> after = widths();
        // Three columns may change: the name, which gives or regains the room, the column sorted
        // now, and the one that has just lost its arrow. On the second click, for example, these
        // are the name, sizeBefore and duration.
        for (int other = 0; other < tableColumnCount; ++other) {
            if (other != int(TableColumn::name) && other != int(column) && other != sortedBefore) {
                EXPECT_EQ(after[std::size_t(other)], before[std::size_t(other)]) << tableColumns[std::size_t(other)].title;
            }
        }
        // Room for the arrow beside the title; the short durations leave none for it of their own.
        if (column != TableColumn::name) {
            EXPECT_GE(after[std::size_t(column)], view->tableHeader().leastWidth(int(column), true));
        }
        if (column == TableColumn::duration) {
            EXPECT_GT(after[std::size_t(column)], before[std::size_t(column)]);
        }
        expectAllInSight();
        before = after;
        sortedBefore = int(column);
    }
    EXPECT_EQ(widths(), byName);
}

TEST_F(ColumnFitViewTest, AColumnWidenedByHandKeepsItsWidthWhenTheTableNarrows) {
    fillFolder();
    view->resize(1600, 400);
    settle();
    const int video = width(TableColumn::video);
    dragEdge(TableColumn::video, 60);
    // An assertion, because the rest means nothing if the drag did not take hold. dragEdge() has
    // settled by now, so the fit after the drag has left the 60 px alone too.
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
    // Makes sure that 760 px really leaves the column too narrow for its title on one line;
    // otherwise the checks below would have no ground.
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
