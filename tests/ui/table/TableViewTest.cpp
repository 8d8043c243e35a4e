/*
 * Drives the table view with mouse and key events and with direct calls on the model, and checks
 * that each side follows the other. Every test calls makeModel first, fills the model and then
 * creates the view with makeView. After a change, settle() runs before the view's reaction is
 * checked. Sorting, selection, open folders and the detail sheet are held by the model as well as
 * shown by the view, so many checks compare the two, while signal spies show how much of the table
 * an update touches.
 */
#include "tests/ui/TableViewFixture.h"

#include "ui/detail/FileDetailSheet.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/TableColumns.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tabletest;
using uitest::Movie;
using uitest::settle;
using uitest::waitUntil;

namespace {

const std::filesystem::path root = "/Medien/Filme";

// The numbers 2, 3 and 10 and the lower-case "film 3" make plain character order (10, 2, film 3)
// differ from an order by number that ignores case (2, 3, 10). The files lie at the root and in
// two subfolders.
std::vector<Movie> seriesAndFilms() {
    return {
        {"Film 10.mkv", 3'000'000'000, 7200},
        {"Film 2.mkv", 1'000'000'000, 5400},
        {"film 3.mkv", 2'000'000'000, 6000},
        {"Serie/Staffel 1/Folge 1.mkv", 500'000'000, 2400, {"deu", "eng"}},
        {"Serie/Staffel 1/Folge 2.mkv", 600'000'000, 2500, {"deu", "eng"}},
        {"Serie/Staffel 1/Folge 10.mkv", 400'000'000, 2300, {"deu"}},
        {"Serie/Extras/Making of.mkv", 100'000'000, 900},
    };
}

// By name the order is a, b, c, by the second value c, b, a, and by the third b, c, a. Sorting by
// the wrong one of these therefore gives a visibly different order.
std::vector<Movie> flatFilms() {
    return {{"b.mkv", 2'000'000'000, 100}, {"a.mkv", 3'000'000'000, 300}, {"c.mkv", 1'000'000'000, 200}};
}

// Clicks the middle of a column's header, five pixels below its top edge. sectionViewportPosition
// allows for horizontal scrolling, so the point is right in viewport coordinates: a section that
// starts at 62 and is 200 wide is clicked at x = 162.
void clickHeader(FileTableView& view, int column) {
    QHeaderView* header = view.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
    settle();
}

} // namespace

TEST_F(TableViewTest, HeaderClicksSortByEveryColumnInBothDirectionsAsTheModelDoes) {
    makeModel();
    for (const bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folder rows" : "flat");
        addMovies(root, folders ? seriesAndFilms() : flatFilms());
        // The view is created on the first pass only. On the second pass the flat list is replaced
        // by one with folders under the live view, and column 0 has to grow from 22 to 62.
        if (!view) {
            makeView();
        }
        settle();
        EXPECT_EQ(view->header()->sectionSize(0), folders ? 62 : 22);
        for (int column = 0; column < tableColumnCount; ++column) {
            const auto key = tableColumns[static_cast<std::size_t>(column)].sortKey;
            // Taken before the click, because the sort order carries over from column to column
            // and from the flat pass into the folder pass. The expected direction depends on it.
            const TableSortOrder before = model->sortOrder();
            clickHeader(*view, column);
            if (!key) {
                EXPECT_EQ(model->sortOrder(), before) << "column " << column << " cannot sort";
                continue;
            }
            // A column already first reverses at the first click; any other starts ascending.
            const bool firstAscending = !(before.front().key == *key && before.front().ascending);
            // The click above already produced the first direction, so only the second turn clicks
            // again. A column that was first and ascending runs through descending, ascending; any
            // other through ascending, descending.
            for (const bool ascending : {firstAscending, !firstAscending}) {
                if (ascending != firstAscending) {
                    clickHeader(*view, column);
                }
                ASSERT_FALSE(model->sortOrder().empty());
                EXPECT_EQ(model->sortOrder().front(), (TableSortComparator{*key, ascending})) << column;
                EXPECT_EQ(view->header()->sortIndicatorSection(), column);
                EXPECT_EQ(view->header()->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
                EXPECT_EQ(viewRows(), modelRows()) << "column " << column << (ascending ? " up" : " down");
            }
        }
    }
}

TEST_F(TableViewTest, TheSortIndicatorFollowsTheModel) {
    makeModel();
    addMovies(root, flatFilms());
    makeView();
    // Here the order is set on the model and no header is clicked, so the indicator has to move by
    // the model's change alone.
    model->setSortOrder({{TableSortComparator::Key::sizeValue, false}});
    settle();
    EXPECT_EQ(view->header()->sortIndicatorSection(), 5);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(viewRows(), modelRows());
}

TEST_F(TableViewTest, AFolderCheckboxGoesFromMixedToOnToOff) {
    makeModel();
    addMovies(root, seriesAndFilms());
    auto unanalysed = std::make_shared<FileItem>(root / "Serie/Staffel 1/Folge 3.mkv", root);
    unanalysed->setIncluded(false);
    std::vector<MutableFileItemPtr> items;
    // setItems gets the complete list, so the present items are carried over next to the new one.
    // The cast is needed because items() hands out pointers to const items.
    for (const auto& item : model->items()) {
        items.push_back(std::const_pointer_cast<FileItem>(item));
    }
    items.push_back(unanalysed);
    model->setItems(items);
    // One of the three analysed files is switched off, which makes the folder's box partially
    // checked before the first click.
    model->setIncluded({itemNamed("Folge 2.mkv")->id()}, false);
    makeView();

    const QModelIndex folder = indexOf(model->folderID("Serie/Staffel 1"));
    ASSERT_TRUE(folder.isValid());
    // checkboxRect works from the cell's rectangle, so the option must carry the row's visual
    // rectangle. The point is worked out once and used for all clicks, which holds as long as the
    // row stays where it is.
    QStyleOptionViewItem option;
    option.rect = view->visualRect(folder);
    option.widget = view.get();
    const QPoint box = view->delegate().checkboxRect(option, folder).center();

    const auto includedInFolder = [&] {
        std::vector<bool> states;
        for (const char* name : {"Folge 1.mkv", "Folge 2.mkv", "Folge 10.mkv"}) {
            states.push_back(itemNamed(name)->included());
        }
        return states;
    };
    EXPECT_EQ(folder.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    // From the mixed state the first click switches all three files on, the second off and the
    // third on again. The loop thus ends with everything included.
    for (const auto& [state, included] : std::vector<std::pair<Qt::CheckState, bool>>{
             {Qt::Checked, true}, {Qt::Unchecked, false}, {Qt::Checked, true}}) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
        settle();
        EXPECT_EQ(folder.data(Qt::CheckStateRole).value<Qt::CheckState>(), state);
        EXPECT_EQ(includedInFolder(), std::vector<bool>(3, included));
        EXPECT_FALSE(unanalysed->included()); // without a probe result it keeps its state
    }

    model->setActivity(AppModel::Activity::converting());
    settle();
    // All three files are on at this point, so a click that got through would switch them off.
    // That is why three times true proves the box is locked.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
    settle();
    EXPECT_EQ(includedInFolder(), std::vector<bool>(3, true)); // disabled while busy
    model->setActivity(AppModel::Activity::idle());
}

TEST_F(TableViewTest, TheMenuActsOnTheSelectionOrTheRowUnderThePointer) {
    makeModel();
    addMovies(root, seriesAndFilms());
    makeView();
    // The file rows need an open folder, otherwise there would be no visible position for the
    // pointer to hit.
    model->setExpandedFolders({model->folderID("Serie/Staffel 1")});
    const auto first = itemNamed("Folge 1.mkv")->id();
    const auto second = itemNamed("Folge 2.mkv")->id();
    const auto other = itemNamed("Folge 10.mkv")->id();
    model->setSelection({first, second});
    settle();

    // On a selected row the menu takes the whole selection, on an unselected row that row alone,
    // and on the empty area near the lower edge nothing.
    EXPECT_EQ(view->targetsAt(centreOf(indexOf(second))), (TableMenu::RowIDs{first, second}));
    EXPECT_EQ(view->targetsAt(centreOf(indexOf(other))), (TableMenu::RowIDs{other}));
    const auto folder = model->folderID("Serie/Staffel 1");
    EXPECT_EQ(view->targetsAt(centreOf(indexOf(folder))), (TableMenu::RowIDs{folder}));
    EXPECT_EQ(view->targetsAt(QPoint(10, view->viewport()->height() - 3)), TableMenu::RowIDs{});

    // A right click leaves the selection as it is.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, centreOf(indexOf(other)));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, centreOf(indexOf(other)));
    settle();
    EXPECT_EQ(model->selection(), (std::set<RowID>{first, second}));

    std::unique_ptr<QMenu> menu(view->buildMenu({folder}, nullptr));
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* action : menu->actions()) {
        items.emplace_back(action->isSeparator() ? "—" : action->text().toStdString(), action->isEnabled());
    }
    // Separators are listed as a dash, so their places are checked too. "Details" is disabled
    // because the target is a folder; the other actions also work on folders.
    const std::vector<std::pair<std::string, bool>> expected{
        {"Details", false},       {"Im Dateimanager zeigen", true},
        {"—", true},              {"Anhaken", true},
        {"Haken entfernen", true}, {"—", true},
        {"Alle anhaken", true},   {"Alle Haken entfernen", true},
        {"—", true},              {"Alle Ordner aufklappen", true},
        {"Alle Ordner zuklappen", true}, {"—", true},
        {"Genau schätzen (nur diese)", true}};
    EXPECT_EQ(items, expected);

    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Im Dateimanager zeigen")) {
            action->trigger();
        }
    }
    // One call carries all files of the folder row, in the order 1, 2, 10, so a folder target is
    // resolved to its files before they are revealed.
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], (std::vector<std::filesystem::path>{root / "Serie/Staffel 1/Folge 1.mkv",
                                                               root / "Serie/Staffel 1/Folge 2.mkv",
                                                               root / "Serie/Staffel 1/Folge 10.mkv"}));
}

TEST_F(TableViewTest, SelectionExpansionAndScrollingSurviveProgressTicksAndARePlan) {
    makeModel();
    std::vector<Movie> movies;
    // Six folders with eight files each give 48 files. At a height of 300 pixels the open table is
    // taller than the viewport, which gives the scroll bar a range to keep its position in.
    for (int season = 1; season <= 6; ++season) {
        for (int episode = 1; episode <= 8; ++episode) {
            movies.push_back({"Serie/Staffel " + std::to_string(season) + "/Folge " + std::to_string(episode) + ".mkv",
                              400'000'000 + episode, 2400});
        }
    }
    addMovies(root, movies);
    makeView();
    view->resize(1100, 300);
    const auto open = model->folderID("Serie/Staffel 3");
    view->expand(indexOf(open));
    settle();
    EXPECT_EQ(model->expandedFolders(), (std::set<FolderID>{open}));
    const auto picked = itemNamed("Folge 5.mkv");
    // Every file name occurs once per season, so a lookup by name would be ambiguous. The relative
    // path picks exactly the two files meant.
    std::set<RowID> chosen;
    for (const auto& item : model->items()) {
        if (item->relativePath() == "Serie/Staffel 3/Folge 5.mkv" || item->relativePath() == "Serie/Staffel 3/Folge 6.mkv") {
            chosen.insert(item->id());
        }
    }
    QItemSelection selection;
    for (const auto& id : chosen) {
        // The range runs from the first to the last column, because selectedRows() returns only
        // rows in which all columns are selected.
        selection.select(indexOf(id, 0), indexOf(id, tableColumnCount - 1));
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    settle();
    ASSERT_EQ(model->selection(), chosen);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int scrolled = view->verticalScrollBar()->value();

    // The spies are created after the setup, so rows and layout changes from filling and opening
    // the table are not counted.
    QSignalSpy resets(&view->tableModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&view->tableModel(), &QAbstractItemModel::layoutChanged);
    QSignalSpy removals(&view->tableModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy cells(&view->tableModel(), &QAbstractItemModel::dataChanged);
    std::vector<FileItemPtr> running;
    for (const auto& item : model->items()) {
        if (item->folder() == "Serie/Staffel 3" && running.size() < 4) {
            running.push_back(item);
        }
    }
    model->setActivity(AppModel::Activity::converting());
    settle();
    // Drops the cell updates caused by the switch to converting, which would otherwise spoil the
    // exact count after the loop.
    cells.clear();
    for (int tick = 1; tick <= 100; ++tick) {
        for (const auto& item : running) {
            model->setFileStatus(item->id(), JobStatus::running(tick / 100.0));
            model->setFileFps(item->id(), 40 + tick % 7);
        }
        settle();
    }
    // One status cell per running file per tick, and the folder's status cell.
    EXPECT_EQ(cells.count(), 100 * static_cast<int>(running.size() + 1));
    for (const auto& item : running) {
        EXPECT_EQ(indexOf(item->id(), 7).data().toString(), QStringLiteral("100 %"));
    }
    model->setActivity(AppModel::Activity::idle());
    model->updateSettings([](ConversionSettings& settings) { settings.quality = QualityLevel::small; });
    settle();

    // A reset would make the view drop its selection and its open folders, so the state below must
    // survive without the model having to restore it.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(model->selection(), chosen);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
    for (const auto& id : chosen) {
        EXPECT_TRUE(view->selectionModel()->isRowSelected(indexOf(id).row(), indexOf(id).parent()));
    }
    EXPECT_TRUE(view->isExpanded(indexOf(open)));
    EXPECT_EQ(model->expandedFolders(), (std::set<FolderID>{open}));
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    (void)picked;
}

TEST_F(TableViewTest, ANewSortOrderKeepsSelectionAndOpenFolders) {
    makeModel();
    addMovies(root, seriesAndFilms());
    makeView();
    const auto folder = model->folderID("Serie/Staffel 1");
    model->setExpandedFolders({folder});
    const auto chosen = itemNamed("Folge 2.mkv")->id();
    model->setSelection({chosen});
    settle();
    QSignalSpy resets(&view->tableModel(), &QAbstractItemModel::modelReset);
    // Two clicks on the same column sort it in both directions. Rows change places meanwhile, so
    // the checks below look up each index again by its ID.
    clickHeader(*view, 5);
    clickHeader(*view, 5);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(viewRows(), modelRows());
    EXPECT_TRUE(view->isExpanded(indexOf(folder)));
    EXPECT_TRUE(view->selectionModel()->isRowSelected(indexOf(chosen).row(), indexOf(chosen).parent()));
    EXPECT_EQ(model->selection(), (std::set<RowID>{chosen}));
}

TEST_F(TableViewTest, DisclosureAndSelectionFollowTheModelBothWays) {
    makeModel();
    addMovies(root, seriesAndFilms());
    makeView();
    const auto folder = model->folderID("Serie/Staffel 1");
    model->setExpandedFolders({folder});
    settle();
    EXPECT_TRUE(view->isExpanded(indexOf(folder)));
    // From here on the change starts in the view, and the model's set of open folders has to
    // follow.
    view->collapse(indexOf(folder));
    settle();
    EXPECT_TRUE(model->expandedFolders().empty());

    // Double-clicks on a folder row open and close it.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centreOf(indexOf(folder, 1)));
    settle();
    EXPECT_TRUE(model->expandedFolders().count(folder));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centreOf(indexOf(folder, 1)));
    settle();
    EXPECT_FALSE(model->expandedFolders().count(folder));

    const auto film = itemNamed("Film 2.mkv")->id();
    model->setSelection({film, folder});
    settle();
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
    // A plain click replaces the selection of a file and a folder with the one row clicked, and
    // the model must lose the folder too.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(indexOf(film, 1)));
    settle();
    EXPECT_EQ(model->selection(), (std::set<RowID>{film}));
}

TEST_F(TableViewTest, TheSheetOpensByDoubleClickAndDetailItemAndClosesByButtonAndWhenTheFileGoes) {
    makeModel();
    addMovies(root, flatFilms());
    makeView();
    const auto file = itemNamed("a.mkv");

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centreOf(indexOf(file->id(), 1)));
    settle();
    EXPECT_EQ(model->detailItem(), file);
    ASSERT_NE(view->detailSheet(), nullptr);
    EXPECT_TRUE(view->detailSheet()->isVisible());
    EXPECT_EQ(view->detailSheet()->item(), file);

    // The button is found by its object name, so renaming it breaks this lookup. It must be the
    // default button because the Return key is expected to close the sheet further down.
    auto* close = view->detailSheet()->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isDefault());
    close->click();
    settle();
    // Closing has to work on both sides: the model forgets its detail item and the view lets go of
    // the sheet. A model that kept the item would still count the sheet as open.
    EXPECT_EQ(model->detailItem(), nullptr);
    EXPECT_EQ(view->detailSheet(), nullptr);

    // Through the model, then replaced by another file's sheet, then gone with its file.
    model->setDetailItem(file);
    settle();
    ASSERT_NE(view->detailSheet(), nullptr);
    model->setDetailItem(itemNamed("b.mkv"));
    settle();
    ASSERT_NE(view->detailSheet(), nullptr);
    EXPECT_EQ(view->detailSheet()->item()->name(), "b.mkv");
    // Return goes to the sheet itself and not to the button, so it closes the sheet by way of the
    // default button.
    QTest::keyClick(view->detailSheet(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->detailItem(), nullptr);

    model->setDetailItem(file);
    settle();
    // The new list holds only d.mkv. The file shown in the sheet is gone, so detail item and sheet
    // must go with it.
    addMovies(root, {{"d.mkv"}});
    settle();
    EXPECT_EQ(model->detailItem(), nullptr);
    EXPECT_EQ(view->detailSheet(), nullptr);
}

TEST_F(TableViewTest, PrimaryActionAndDetailsNeedExactlyOneFile) {
    makeModel();
    addMovies(root, seriesAndFilms());
    makeView();
    const auto a = itemNamed("Film 2.mkv")->id();
    const auto b = itemNamed("Film 10.mkv")->id();
    const auto folder = model->folderID("Serie/Staffel 1");
    struct Case {
        TableMenu::RowIDs rows;
        bool detailsEnabled;
    };
    // No row, one file, two files and one folder: only the single file allows details, which is
    // the first entry of the menu.
    const Case cases[] = {{{}, false}, {{a}, true}, {{a, b}, false}, {{folder}, false}};
    for (const auto& c : cases) {
        const auto entries = TableMenu::entries(*model, c.rows);
        EXPECT_EQ(entries.front().enabled, c.detailsEnabled) << c.rows.size();
    }
    // With two files the primary action does nothing and opens no sheet, not even for the first of
    // them.
    TableMenu::primaryAction(*model, {a, b});
    EXPECT_EQ(model->detailItem(), nullptr);
    TableMenu::run(*model, TableMenu::Action::details, {a}, {});
    EXPECT_EQ(model->detailItem()->id(), a);
    model->setDetailItem(nullptr);
    settle();

    model->setActivity(AppModel::Activity::sampling(0, 1));
    const auto busy = TableMenu::entries(*model, {a});
    EXPECT_FALSE(busy.back().enabled);
    // Index 3 counts the separator: details, show in file manager, separator, check. A new entry
    // before it shifts this index.
    EXPECT_TRUE(busy[3].enabled); // "Anhaken" stays
    model->setActivity(AppModel::Activity::idle());

    TableMenu::run(*model, TableMenu::Action::expandAll, {}, {});
    // The row list is empty, so "expand all" takes its folders from the model. Afterwards there is
    // one open folder for each table node.
    EXPECT_EQ(model->expandedFolders().size(), model->tableNodes().size());
    TableMenu::run(*model, TableMenu::Action::excludeAll, {}, {});
    for (const auto& item : model->items()) {
        EXPECT_FALSE(item->included());
    }
    TableMenu::run(*model, TableMenu::Action::collapseAll, {}, {});
    EXPECT_TRUE(model->expandedFolders().empty());
    settle();
}

TEST_F(TableViewTest, AChipsTooltipIsFoundByPosition) {
    makeModel();
    addMovies(root, {{"a.mkv", 1'000'000'000, 3600, {"deu", "eng", "fra"}}});
    makeView();
    const auto file = itemNamed("a.mkv");
    const QModelIndex cell = indexOf(file->id(), static_cast<int>(TableColumn::audio));
    const auto chips = TrackChips::chips(&*file->plan());
    // The chips come from the file's plan, one for each of the three audio languages, and the
    // pointer dereferenced above requires that the plan exists.
    ASSERT_EQ(chips.size(), 3u);

    QStyleOptionViewItem option;
    option.rect = view->visualRect(cell);
    option.widget = view.get();
    option.font = view->font();
    option.palette = view->palette();
    const CellStyle style{view->palette(), view->font(), false};
    const CellBlock block = view->delegate().block(cell, style);
    // Places the block in the cell's rectangle to learn where each chip lies. Chips and placed
    // parts share one order, so index i pairs a position with its help text.
    const auto placed = placeBlock(block, option.rect);
    ASSERT_EQ(placed.size(), 3u);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(view->delegate().tooltipAt(cell, style, option.rect, placed[i].rect.center()),
                  QString::fromStdString(chips[i].help));
    }
    // One pixel inside the upper right corner, away from the chips, the cell has no tooltip.
    EXPECT_EQ(view->delegate().tooltipAt(cell, style, option.rect, QPoint(option.rect.right() - 1, option.rect.top() + 1)),
              QString());
    // Between two chips nothing is shown either.
    const QPoint gap((placed[0].rect.right() + placed[1].rect.left()) / 2 + 1, placed[0].rect.center().y());
    // The midpoint is an integer and can fall into a chip when the gap is very narrow: edges at 40
    // and 41 give 41, which belongs to the second chip. The check runs only if the point really
    // lies between them.
    if (!placed[0].rect.contains(gap) && !placed[1].rect.contains(gap)) {
        EXPECT_EQ(view->delegate().tooltipAt(cell, style, option.rect, gap), QString());
    }
}

TEST_F(TableViewTest, BusyIndicatorsMoveWhileTheModelWorksWithoutTouchingTheModel) {
    makeModel();
    model->setRootURL(root);
    model->setItems({std::make_shared<FileItem>(root / "wird geprüft.mkv", root)});
    makeView();
    QSignalSpy cells(&view->tableModel(), &QAbstractItemModel::dataChanged);
    model->setActivity(AppModel::Activity::scanning(0, 1));
    settle();
    const std::size_t before = view->delegate().paints();
    // Three further paints without any change to the model show that the indicator keeps moving by
    // itself.
    EXPECT_TRUE(waitUntil([&] { return view->delegate().paints() >= before + 3; }));
    model->setActivity(AppModel::Activity::idle());
    settle();
    const std::size_t idle = view->delegate().paints();
    // The count is compared after 300 ms of running events, so an animation still going would show
    // up as extra paints.
    QTest::qWait(300);
    EXPECT_EQ(view->delegate().paints(), idle); // nothing moves once the work is over
    EXPECT_LE(cells.count(), 8); // the activity's own column update, not one per frame
}

// A scan's count moves on with every result and shows in no cell: only the start and the end of the
// work redraw the include boxes, and only new results their rows.
TEST_F(TableViewTest, AScansProgressAloneRedrawsNoCell) {
    makeModel();
    addMovies(root, seriesAndFilms());
    makeView();
    QSignalSpy cells(&view->tableModel(), &QAbstractItemModel::dataChanged);
    // The total of seven matches the seven files. The loop below goes from 1 to 6, so the work is
    // still running at every step.
    model->setActivity(AppModel::Activity::scanning(0, 7));
    settle();
    EXPECT_GT(cells.count(), 0); // the include boxes lock
    cells.clear();
    for (int done = 1; done < 7; ++done) {
        model->setActivity(AppModel::Activity::scanning(done, 7));
        settle();
    }
    EXPECT_EQ(cells.count(), 0);
    model->setActivity(AppModel::Activity::idle());
    settle();
    EXPECT_GT(cells.count(), 0); // and unlock
}

TEST_F(TableViewTest, TooltipsShowErrorTextsAsTheyAreNotAsMarkup) {
    makeModel();
    addMovies(root, {{"a.mkv"}});
    makeView();
    const auto file = itemNamed("a.mkv");
    model->setFileStatus(file->id(), JobStatus::failed("ffmpeg: <b>kaputt</b> & weg"));
    settle();
    const QModelIndex cell = indexOf(file->id(), static_cast<int>(TableColumn::status));
    const QPoint point = view->visualRect(cell).center();
    // The help event carries the same point twice, in viewport and in screen coordinates. It goes
    // to the viewport, because that is where an item view receives its tooltip events.
    QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->viewport(), &help);
    const QString shown = QToolTip::text();
    // QToolTip treats text that looks like markup as rich text. "<b>" must therefore arrive as
    // "&lt;b&gt;" and "&" as "&amp;", or the tags would vanish from the message and turn the word
    // bold.
    EXPECT_TRUE(shown.contains(QStringLiteral("&lt;b&gt;kaputt&lt;/b&gt; &amp; weg"))) << shown.toStdString();
}
