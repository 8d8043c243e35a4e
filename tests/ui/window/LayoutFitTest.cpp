// The window's own texts fit where they are drawn, at the usual window sizes, under every installed
// style, with the light and the dark palette; nothing sticks out of its viewport. Each render is
// written to the snapshot folder for a look.
#include "tests/ui/UiFixture.h"
#include "ui/demo/QtDemoScreens.h"
#include "ui/panel/SettingsPanel.h"
#include "ui/shell/AppDelegate.h"
#include "ui/style/Text.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/FileTableView.h"
#include "ui/table/TableColumns.h"
#include "ui/table/TableHeader.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"
#include "ui/window/StatTile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionHeader>

#include <cmath>
#include <set>

namespace uitest {
namespace {

// A style key with one of the two palettes. name() goes into snapshot names and failure traces;
// without the suffix, light and dark would write to the same file.
struct Look {
    QString style;
    bool dark = false;
    std::string name() const { return style.toStdString() + (dark ? "-dunkel" : ""); }
};

// QStyleFactory::keys() lists what the running platform offers, so the number of looks varies
// between machines; two installed styles make four looks.
std::vector<Look> everyLook() {
    std::vector<Look> looks;
    for (const QString& style : QStyleFactory::keys()) {
        looks.push_back({style, false});
        looks.push_back({style, true});
    }
    return looks;
}

// Kept in ascending width: other tests take front() as the narrowest window and back() as the
// widest.
const std::vector<QSize> windowSizes{{1100, 700}, {1200, 750}, {1366, 768}, {1440, 900}, {1920, 1080}};

// Climbs from the widget to its topmost ancestor and puts each name in front, so the path reads
// from the window inwards. An unnamed widget goes by its class name; a null widget gives an empty
// path.
std::string where(const QWidget* widget) {
    std::string path;
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QString name = w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
        path = name.toStdString() + (path.empty() ? "" : "/" + path);
    }
    return path;
}

// Takes the widest line, because a text with line breaks needs no more room than that. Fractions
// are rounded up: 71.2 px needs 72. Empty text gives 0.
int textWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return static_cast<int>(std::ceil(widest));
}

// Whether `widget` lies in a scroll area's content, which may be taller than the viewport.
bool scrolledContent(const QWidget* widget) {
    // QScrollArea makes its content a child of the viewport, which is itself a child of the area,
    // hence the look two levels up. The last comparison keeps out widgets whose parent is another
    // child of the area.
    const QWidget* parent = widget->parentWidget();
    return parent != nullptr && qobject_cast<const QScrollArea*>(parent->parentWidget()) != nullptr &&
           static_cast<const QScrollArea*>(parent->parentWidget())->viewport() == parent;
}

// What does not fit in the visible widgets below `top`, one line per fault.
std::vector<std::string> misfits(QWidget* top) {
    std::vector<std::string> faults;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        // isVisible() is also false when an ancestor is hidden. Windows of their own, such as
        // popups, are placed in screen coordinates and cannot be compared with their parent's
        // rectangle.
        if (!widget->isVisible() || widget->isWindow()) {
            continue;
        }
        // The item views' own parts (scroll bars, header, viewport) are theirs to place.
        if (qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) != nullptr &&
            qobject_cast<QScrollArea*>(widget->parentWidget()) == nullptr) {
            // Direct children alone are passed over. A widget inside such a viewport has the
            // viewport as its parent and is checked like the rest.
            continue;
        }
        const QWidget* parent = widget->parentWidget();
        const QRect box = widget->geometry();
        if (scrolledContent(widget)) {
            if (box.width() > parent->width()) {
                faults.push_back(where(widget) + ": " + std::to_string(box.width()) + " px wide in a viewport of " +
                                 std::to_string(parent->width()));
            }
        } else if (parent != nullptr && !parent->rect().contains(box)) {
            faults.push_back(where(widget) + ": outside its parent");
        }
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            // contentsRect() leaves out the frame but still includes margin(), so the margin is
            // added to the need on both sides: a text of 72 px with a margin of 4 needs 80 px.
            const QRect inside = label->contentsRect();
            const int margin = 2 * label->margin();
            // Without word wrap a lack of room shows in the width. With it the text breaks into
            // more lines as the label narrows, so the lack shows in the height.
            if (!label->wordWrap()) {
                const int needed = textWidth(label->font(), label->text()) + margin;
                if (inside.width() < needed) {
                    faults.push_back(where(label) + " \"" + label->text().toStdString() + "\": " +
                                     std::to_string(inside.width()) + " of " + std::to_string(needed) + " px wide");
                }
            } else if (label->height() < label->heightForWidth(label->width())) {
                faults.push_back(where(label) + " \"" + label->text().toStdString() + "\": " +
                                 std::to_string(label->height()) + " of " +
                                 std::to_string(label->heightForWidth(label->width())) + " px high");
            }
        }
        if (!qobject_cast<QLabel*>(widget) && widget->hasHeightForWidth() &&
            widget->height() < widget->heightForWidth(widget->width())) {
            faults.push_back(where(widget) + ": " + std::to_string(widget->height()) + " of " +
                             std::to_string(widget->heightForWidth(widget->width())) + " px high");
        }
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) {
            // A maximum width below the hint wins: with a hint of 80 px and a maximum of 32 the
            // need is 32, so a capped control is not reported for keeping to its cap.
            const int needed = std::min(widget->minimumSizeHint().width(), widget->maximumWidth());
            if (widget->width() < needed) {
                faults.push_back(where(widget) + ": " + std::to_string(widget->width()) + " of " +
                                 std::to_string(needed) + " px wide");
            }
        }
    }
    return faults;
}

// What does not fit in the table's visible cells: texts cut short or pieces beyond their cell.
std::vector<std::string> cellMisfits(FileTableView& view) {
    std::vector<std::string> faults;
    const CellStyle style{view.palette(), view.font(), false};
    // Starts at the topmost row in the viewport and follows the rows in display order. Rows in
    // closed folders are not reached, so a test has to open them first. An empty table gives an
    // invalid index and no faults.
    for (QModelIndex row = view.indexAt(QPoint(1, 1)); row.isValid(); row = view.indexBelow(row)) {
        if (view.visualRect(row).top() > view.viewport()->height()) {
            break;
        }
        for (int column = 1; column < tableColumnCount; ++column) {
            const QModelIndex index = row.siblingAtColumn(column);
            const QRect cell = view.visualRect(index);
            // The content is built and placed anew in the rectangle the view gives the cell, so
            // the check needs no pixels. The named block outlives the loop that follows its runs
            // through pointers.
            const CellBlock block = view.delegate().block(index, style);
            for (const PlacedRun& placed : placeBlock(block, cell)) {
                const CellRun& run = *placed.run;
                const std::string what = std::string(tableColumns[std::size_t(column)].title) + " \"" +
                                         placed.shownText().toStdString() + "\"";
                if (!cell.contains(placed.rect)) {
                    faults.push_back(what + ": beyond its cell");
                }
                // Names may give way with "…"; the cells' own texts may not.
                if (run.kind == CellRun::Kind::text && column != int(TableColumn::name) &&
                    placed.rect.width() < textWidth(run.font, placed.shownText()) + 2 * run.padX) {
                    // The need is the text plus its padding on both sides: 40 px of text with a
                    // padX of 6 asks for 52. Runs of other kinds are held to the cell's bounds
                    // alone.
                    faults.push_back(what + ": cut");
                }
            }
        }
    }
    return faults;
}

// Sortable headers whose title the sort arrow (on the sorted column) covers or the section cuts. A
// title may go on to a second line; then each line must fit, and the header must be tall enough.
// The name column's title may give way with its names where the table is very narrow.
std::vector<std::string> headerMisfits(FileTableView& view) {
    std::vector<std::string> faults;
    TableHeader& header = view.tableHeader();
    const QFontMetricsF metrics(header.font());
    for (int column = 1; column < tableColumnCount; ++column) {
        const bool sorted = header.isSortIndicatorShown() && header.sortIndicatorSection() == column;
        if (!tableColumns[std::size_t(column)].sortKey ||
            (column == int(TableColumn::name) && header.sectionSize(column) < header.leastWidth(column, sorted))) {
            continue;
        }
        QStyleOptionHeader option;
        // initFrom() has to come first: it sets state and rectangle from the whole header widget,
        // and the lines below add to the one and replace the other.
        option.initFrom(&header);
        option.state |= QStyle::State_Horizontal | QStyle::State_Enabled;
        option.orientation = Qt::Horizontal;
        option.section = column;
        option.text = header.shownTitle(column);
        option.sortIndicator = sorted ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
        option.rect = QRect(0, 0, header.sectionSize(column), header.height());
        option.textAlignment = header.defaultAlignment();
        const QRect label = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
        const QRect arrow = header.style()->subElementRect(QStyle::SE_HeaderArrow, &option, &header);
        const int width = textWidth(header.font(), option.text);
        const int lines = int(option.text.count(QLatin1Char('\n'))) + 1;
        // One line takes the font's height and each further line adds the line spacing: with a
        // height of 17 and a spacing of 18, two lines need 35 px.
        const int height = static_cast<int>(std::ceil(metrics.height() + (lines - 1) * metrics.lineSpacing()));
        // Places the title as the alignment does, but over the label's full height, so whether it
        // meets an arrow beside it depends on the width alone. In a left-aligned label from 0 to
        // 100, a title of 60 px is clear of an arrow starting at 80 and meets one starting at 50.
        const QRect text = QStyle::alignedRect(Qt::LeftToRight, option.textAlignment, QSize(width, label.height()), label);
        if (width > label.width() || height > label.height() || (sorted && arrow.isValid() && text.intersects(arrow))) {
            faults.push_back(option.text.toStdString() + ": " + std::to_string(header.sectionSize(column)) + " × " +
                             std::to_string(header.height()) + " px");
        }
    }
    return faults;
}

// Columns that do not lie whole inside the table's viewport.
std::vector<std::string> columnsOutOfSight(FileTableView& view) {
    std::vector<std::string> faults;
    const QHeaderView* header = view.header();
    for (int column = 0; column < tableColumnCount; ++column) {
        // The viewport position takes sideways scrolling into account, so a column scrolled off to
        // the left gets a negative value. `right` is the first pixel after the column: 900 + 200 =
        // 1100 still fits a viewport of 1100.
        const int left = header->sectionViewportPosition(column);
        const int right = left + header->sectionSize(column);
        if (left < 0 || right > view.viewport()->width()) {
            faults.push_back(std::string(tableColumns[std::size_t(column)].title) + ": " + std::to_string(left) + " to " +
                             std::to_string(right) + " of " + std::to_string(view.viewport()->width()) + " px");
        }
    }
    return faults;
}

std::vector<TableSortComparator::Key> sortKeys() {
    std::vector<TableSortComparator::Key> keys;
    for (const TableColumnInfo& column : tableColumns) {
        if (column.sortKey) {
            keys.push_back(*column.sortKey);
        }
    }
    return keys;
}

// An empty list becomes an empty string, so comparing the result with "" passes only without
// faults, and a failure prints every fault on its own line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

// Holds a window over the fixture's model. A test calls makeModel(), fills the model if it needs
// files, then calls use() and show() for each look; the model keeps its contents while the windows
// come and go.
class LayoutFitTest : public UiTest {
protected:
    // Style and palette belong to the whole application, so the last look would otherwise carry
    // over into the next test. The window goes first, before the style changes under it and before
    // the base class clears up. The palette comes after setStyle(), since it is read from the
    // style then in force.
    void TearDown() override {
        window_.reset();
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        UiTest::TearDown();
    }

    // Call it before show(): it drops the old window, so the next one is built under the new style
    // from the start. Light looks set their palette too, as a dark one from the look before would
    // otherwise stay.
    void use(const Look& look) {
        window_.reset();
        QApplication::setStyle(look.style);
        QApplication::setPalette(look.dark ? QtDemoScreens::darkPalette() : QApplication::style()->standardPalette());
    }

    // Needs makeModel() to have run, since it dereferences the observer. The returned reference
    // lasts until the next use() or show(). settle() comes before the return because callers
    // measure geometry at once.
    MainWindow& show(QSize size) {
        window_ = std::make_unique<MainWindow>(*observer, delegate_, desktop, [] {});
        window_->resize(size);
        window_->show();
        settle();
        return *window_;
    }

    // Files that fill every column: long names, eight audio tracks, a run in full swing.
    void fillFolder() {
        addMovies("/Medien/Serien",
                  {
                      {"Ein Film mit einem sehr langen Namen, der nicht ganz in die Spalte passt.mkv", 4'000'000'000,
                       7200, {"deu", "eng"}},
                      {"Staffel 1/Folge 1.mkv", 900'000'000, 2400, {"deu", "eng", "fra", "spa", "ita", "jpn", "und", "pol"}},
                      {"Staffel 1/Folge 2.mkv", 800'000'000, 2500, {"deu", "eng"}, "dts"},
                      {"Staffel 1/Folge 3.mkv", 700'000'000, 2300, {"deu"}},
                      {"Staffel 1/Folge 4.mkv", 650'000'000, 2300, {"und", "und"}, "aac", "hevc"},
                      {"Staffel 1/Folge 5.mkv", 650'000'000, 2300, {"deu"}},
                  });
        model->setStorage(StorageLocation{StorageLocation::Kind::network("SMB"), "Medien", "smb://nas/medien"});
        model->setExpandedFolders({model->folderID(""), model->folderID("Staffel 1")});
        // Files are addressed by their place in `records`. The first is given no status here; the
        // other five each get a different one, so the status column has several forms to fit.
        const auto id = [&](std::size_t i) { return records[i]->id(); };
        model->setFileStatus(id(1), JobStatus::running(0.42));
        model->setFileFps(id(1), 18.4);
        model->setFileStatus(id(2), JobStatus::analyzing(0.3));
        model->setFileStatus(id(3), JobStatus::done(700'000'000, 320'000'000));
        model->setFileStatus(id(4), JobStatus::noSavings(640'000'000));
        model->setFileStatus(id(5), JobStatus::queued());
        settle();
    }

    // A series in two seasons of short clips with tracks of no known language, and a film, as in the
    // demonstration: a run under way, one file in its quality check, another converting.
    void fillSeries() {
        std::vector<Movie> movies{{"Ein Film mit einem ziemlich langen Namen.mkv", 1'400'000, 1, {"und"}}};
        for (int season = 1; season <= 2; ++season) {
            for (int episode = 1; episode <= 6; ++episode) {
                movies.push_back({"Serie/Staffel " + std::to_string(season) + "/Folge " + std::to_string(episode) + ".mkv",
                                  1'000'000 + episode * 10'000, 1, {"und"}});
            }
        }
        addMovies("/tmp/Demo", movies);
        model->setStorage(StorageLocation{StorageLocation::Kind::network("SMB"), "Demo", "smb://nas/demo"});
        std::set<FolderID> open;
        for (const TableNode& node : model->tableNodes()) {
            open.insert(*node.id.folder());
        }
        model->setExpandedFolders(open);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto id = records[i]->id();
            // Of the 13 files, numbers 0 to 8 are done, 9 converts, 10 is in its quality check,
            // and 11 and 12 wait.
            if (i < 9) {
                model->setFileStatus(id, JobStatus::done(1'000'000, 92'000));
            } else if (i == 9) {
                model->setFileStatus(id, JobStatus::running(0.64));
                model->setFileFps(id, 71);
            } else if (i == 10) {
                model->setFileStatus(id, JobStatus::analyzing(0.3));
            } else {
                model->setFileStatus(id, JobStatus::queued());
            }
        }
        settle();
    }

    // The longest texts the tiles show, whatever the model holds now.
    void longestTiles(MainWindow& window) {
        // The three arrays run in parallel: index 3 gives tileSaving the value "888,8 GB" and the
        // caption "Ersparnis ca. 100 %". A new tile needs an entry in each, as the loop takes its
        // length from `names`.
        const char* names[] = {"tileStorage", "tileBefore", "tileAfter", "tileSaving", "tileTime"};
        const QString values[] = {QStringLiteral("Netzwerk (SMB)"), QStringLiteral("888,8 GB"), QStringLiteral("888,8 GB"),
                                  QStringLiteral("888,8 GB"), QStringLiteral("88 h 88 min")};
        const QString captions[] = {QStringLiteral("Speicherort"), QStringLiteral("Vorher"),
                                    QStringLiteral("Nachher (geschätzt)"), QStringLiteral("Ersparnis ca. 100 %"),
                                    QStringLiteral("Restdauer (geschätzt)")};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            window.findChild<StatTile*>(QString::fromLatin1(names[i]))->set("clock", values[i], captions[i]);
        }
        settle();
    }

    // The picture is not compared with anything; the tests judge geometry. A file of the same name
    // is overwritten, so callers have to put look and width into the name.
    void snapshot(QWidget& widget, const std::string& name) {
        std::filesystem::create_directories(QUORRIN_SNAPSHOT_DIR);
        widget.grab().save(QString::fromStdString(std::string(QUORRIN_SNAPSHOT_DIR) + "/" + name + ".png"), "PNG");
    }

    // Declared before window_, which is given it on construction, so that it is destroyed after
    // the window.
    AppDelegate delegate_{[] {}};
    std::unique_ptr<MainWindow> window_;
};

// Fills the model once and builds a fresh window for each pair of look and size. After the general
// checks it moves the sort arrow over the sortable columns, then checks a status text built apart
// from the model, and last the column widths.
TEST_F(LayoutFitTest, EveryTextOfTheWorkAreaFitsAtEveryWindowSizeAndStyle) {
    makeModel();
    fillFolder();
    for (const Look& look : everyLook()) {
        for (const QSize& size : windowSizes) {
            use(look);
            MainWindow& window = show(size);
            longestTiles(window);
            const std::string shot = "layout-" + look.name() + "-" + std::to_string(size.width());
            SCOPED_TRACE(shot);
            // Wider than asked only where a style's controls need more than the least width.
            EXPECT_EQ(window.size(), size.expandedTo(window.minimumSize()));
            // Fusion comes with Qt itself, so its least width can be pinned to a number; other
            // styles may ask for more room.
            if (look.style == QLatin1String("Fusion")) {
                EXPECT_EQ(window.minimumWidth(), 1100);
            }
            EXPECT_EQ(joined(misfits(&window)), "");
            auto& table = *window.findChild<FileTableView*>();
            EXPECT_EQ(joined(cellMisfits(table)), "");
            EXPECT_EQ(joined(headerMisfits(table)), "");
            // The arrow on each sortable header in turn: its room goes with it.
            for (const TableSortComparator::Key key : sortKeys()) {
                // A title that fits by itself may not fit beside the arrow, so headers and columns
                // are measured again for each key.
                model->setSortOrder({TableSortComparator{key, false}});
                settle();
                SCOPED_TRACE(tableColumns[std::size_t(*columnOf(key))].title);
                EXPECT_EQ(joined(headerMisfits(table)), "");
                EXPECT_EQ(joined(columnsOutOfSight(table)), "");
            }
            // The model outlives the window: without this the next size would start with the arrow
            // on the last key's column.
            model->setSortOrder({TableSortComparator{TableSortComparator::Key::sortName, true}});
            settle();
            // A folder whose files wait shows its completion time in the status column.
            const QModelIndex status = table.model()->index(0, int(TableColumn::status));
            // Takes the status column's width and the first row's height, moved to (0, 0). The
            // content is laid out in it directly, so no folder of the model has to be waiting.
            const QRect cell(0, 0, table.header()->sectionSize(int(TableColumn::status)), table.visualRect(status).height());
            const CellBlock waiting = CellBlocks::status(
                StatusContent::folderWaiting(std::chrono::system_clock::now()), CellStyle{table.palette(), table.font(), false});
            for (const PlacedRun& placed : placeBlock(waiting, cell)) {
                EXPECT_GE(placed.rect.width(), textWidth(placed.run->font, placed.shownText())) << placed.shownText().toStdString();
                EXPECT_TRUE(cell.contains(placed.rect)) << placed.shownText().toStdString();
            }
            // Every column whole in sight, "Status" with its progress too, without scrolling sideways.
            EXPECT_EQ(joined(columnsOutOfSight(table)), "");
            // The columns fill the table's width: no gap right of the last one.
            EXPECT_GE(table.header()->length(), table.viewport()->width());
            if (size.width() >= 1440) {
                // Every column in sight, none to be widened by hand.
                EXPECT_EQ(table.header()->length(), table.viewport()->width());
            }
            snapshot(window, shot);
        }
    }
}

TEST_F(LayoutFitTest, WhereTheColumnsGiveWayTheNamesStayReadableAndTheStatusWhole) {
    makeModel();
    fillSeries();
    for (const Look& look : everyLook()) {
        for (const QSize& size : {QSize(1100, 700), QSize(1366, 768)}) {
            use(look);
            MainWindow& window = show(size);
            const std::string shot = "layout-serie-" + look.name() + "-" + std::to_string(size.width());
            SCOPED_TRACE(shot);
            auto& table = *window.findChild<FileTableView*>();
            EXPECT_EQ(joined(columnsOutOfSight(table)), "");
            EXPECT_EQ(joined(cellMisfits(table)), "");
            EXPECT_EQ(joined(headerMisfits(table)), "");
            // A typical name shows its first ten characters before the "…"; the cell's margins are
            // those of the cells' own layout.
            const CellBlock name = CellBlocks::fileName(*records[7], CellStyle{table.palette(), table.font(), false});
            // What the cell adds around its text, as the natural width of the whole block less the
            // bare text: 110 px with a text of 80 leaves 30. In the order fillSeries() lists the
            // files, entry 7 is the first episode of the second season.
            const int margins = naturalWidth(name) - textWidth(table.font(), Text::q(records[7]->name()));
            const int readable = textWidth(table.font(), QStringLiteral("Folge 12.m…")) + margins;
            EXPECT_GE(table.header()->sectionSize(int(TableColumn::name)), readable);
            snapshot(window, shot);
        }
    }
}

// A tile whose text grows could move to another row and push the table down. For each width the
// test sets three times in turn and notes the number of tile rows and the table's top; the three
// notes must agree.
TEST_F(LayoutFitTest, TheTilesKeepTheirRowsWhenARunStartsOrEndsAndItsTimeChanges) {
    makeModel();
    fillFolder();
    // Idle, then running with the longest remaining time, then idle again with a short estimate.
    struct Time {
        const char* value;
        const char* caption;
    };
    const Time times[] = {{"2 h 5 min", "Dauer (geschätzt)"}, {"88 h 59 min", "Restdauer (geschätzt)"}, {"5 min", "Dauer (geschätzt)"}};
    for (const Look& look : everyLook()) {
        use(look);
        MainWindow& window = show(windowSizes.front());
        auto* time = window.findChild<StatTile*>(QStringLiteral("tileTime"));
        auto* table = window.findChild<FileTableView*>();
        // Around the widths where the fifth tile stops fitting on the first row.
        for (int width = 1100; width <= 1500; width += 10) {
            window.resize(width, 750);
            settle();
            SCOPED_TRACE(look.name() + " " + std::to_string(width));
            // Equal layouts fall together in the set: (2, 310) three times leaves one entry, while
            // (2, 310) and (2, 340) leave two and show that the table moved.
            std::set<std::pair<int, int>> layouts; // tile rows, table top
            for (const Time& t : times) {
                time->set("clock", QString::fromUtf8(t.value), QString::fromUtf8(t.caption));
                settle();
                std::set<int> tops;
                for (const StatTile* tile : window.findChildren<StatTile*>()) {
                    if (tile->isVisible()) {
                        // Tiles in one row share a top, so the number of distinct tops is the
                        // number of rows. Window coordinates make tiles comparable whatever their
                        // parents.
                        tops.insert(tile->mapTo(&window, QPoint(0, 0)).y());
                    }
                }
                layouts.insert({int(tops.size()), table->mapTo(&window, QPoint(0, 0)).y()});
            }
            EXPECT_EQ(layouts.size(), 1u);
        }
    }
}

TEST_F(LayoutFitTest, TheEmptyStateFitsAtEveryWindowSizeAndStyle) {
    makeModel();
    for (const Look& look : everyLook()) {
        for (const QSize& size : windowSizes) {
            use(look);
            MainWindow& window = show(size);
            const std::string shot = "layout-leer-" + look.name() + "-" + std::to_string(size.width());
            SCOPED_TRACE(shot);
            EXPECT_EQ(joined(misfits(&window)), "");
            snapshot(window, shot);
        }
    }
}

// Texts of different length wrap to different numbers of lines, and a label that grew with them
// would push down what follows. The top of vmafLine is noted for each level and must stay the
// same, in the narrowest and the widest window.
TEST_F(LayoutFitTest, SwitchingTheQualityLevelMovesNothingBelowItsExplanation) {
    makeModel();
    for (const Look& look : everyLook()) {
        for (const QSize& size : {windowSizes.front(), windowSizes.back()}) {
            use(look);
            MainWindow& window = show(size);
            SCOPED_TRACE(look.name() + " " + std::to_string(size.width()));
            auto* vmaf = window.findChild<QLabel*>(QStringLiteral("vmafLine"));
            auto* explanation = window.findChild<QLabel*>(QStringLiteral("qualityExplanation"));
            std::set<int> tops;
            for (QualityLevel level : allCases<QualityLevel>()) {
                model->updateSettings([&](ConversionSettings& s) { s.quality = level; });
                settle();
                tops.insert(vmaf->mapTo(&window, QPoint(0, 0)).y());
                EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width()));
                // The explanation's own lines are not cut either.
                QLabel plain(explanation->text());
                // A bare label with the same text, font and wrapping tells what the text itself
                // needs at this width, whatever the explanation answers about its own height.
                plain.setFont(explanation->font());
                // Without wrapping the text would be measured in unbroken lines, and a long
                // explanation would pass for lower than it is.
                plain.setWordWrap(true);
                EXPECT_GE(explanation->height(), plain.heightForWidth(explanation->width()));
            }
            EXPECT_EQ(tops.size(), 1u);
        }
    }
}

} // namespace
} // namespace uitest
