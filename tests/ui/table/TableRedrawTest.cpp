// The table drawn after every step of the model, also between a step and the moment the views hear
// of it: a re-scan or a re-plan replaces records and plans, and nothing the table keeps may still
// point into the ones it replaced (the AddressSanitizer build reports any read of them).
#include "tests/ui/TableViewFixture.h"

#include "ui/detail/FileDetailSheet.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/TableColumns.h"
#include "ui/table/TableMenu.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>

using namespace tabletest;
using uitest::settle;

namespace {

// Files of different audio tracks in several folders, one that ffprobe refuses and one without audio.
const std::vector<std::string> kTree{
    "plain.mkv",
    "tracks.mkv",
    "Serie/Staffel 1/tracks.mkv",
    "Serie/Staffel 1/subtitles.mp4",
    "Serie/Staffel 1/plain.mkv",
    "Serie/Staffel 2/flac.mkv",
    "Serie/Staffel 2/surround.mkv",
    "Serie/hdr.mkv",
    "Serie/no-video.mkv",
    "Extras/not-a-video.mkv",
    "Extras/odd-size.mkv",
    "Extras/interlaced.ts",
};

std::string blockText(const CellBlock& block) {
    std::string text = block.tooltip.toStdString();
    for (const auto& line : block.lines) {
        text += " |";
        for (const auto& run : line.runs) {
            text += " " + run.text.toStdString() + " [" + run.tooltip.toStdString() + "]";
        }
    }
    return text;
}

class TableRedrawTest : public TableViewTest {
protected:
    void SetUp() override {
        TableViewTest::SetUp();
        manualSteps = true;
    }

    void openTree() {
        makeModel();
        makeView();
        folder = folderOfClips(kTree);
        model->open(folder);
        runSteps([] { return true; });
        deliver();
        ASSERT_EQ(model->items().size(), kTree.size());
        ASSERT_TRUE(model->hasSubfolders());
    }

    // Every cell as the table shows it: drawn off screen, its texts, check marks and pieces read, also
    // those of closed folders.
    std::vector<std::string> cells() {
        (void)view->grab();
        if (FileDetailSheet* sheet = view->detailSheet()) {
            (void)sheet->grab();
        }
        return cellsOf(view->tableModel(), view->delegate());
    }

    std::vector<std::string> cellsOf(const FileTableModel& table, const FileTableDelegate& delegate) const {
        const CellStyle style{view->palette(), view->font(), false};
        std::vector<std::string> result;
        const auto read = [&](const QModelIndex& row) {
            for (int column = 0; column < tableColumnCount; ++column) {
                const QModelIndex cell = row.siblingAtColumn(column);
                result.push_back(cell.data().toString().toStdString() + " " +
                                 std::to_string(cell.data(Qt::CheckStateRole).toInt()) + " " +
                                 blockText(delegate.block(cell, style)));
            }
        };
        for (int row = 0; row < table.rowCount(); ++row) {
            const QModelIndex top = table.index(row, 0);
            read(top);
            for (int child = 0; child < table.rowCount(top); ++child) {
                read(table.index(child, 0, top));
            }
        }
        return result;
    }

    // The model's steps that have come in (or, while it works, at least `atLeast` of them), run one
    // at a time with the table drawn after each. The table hears of them only where `heard` says so:
    // a busy event loop may run several steps before the views update.
    void runSteps(const std::function<bool()>& heard, int atLeast = 1) {
        int ran = 0;
        steps.setAfterEachTask([&] {
            ++ran;
            cells();
            if (heard()) {
                settle();
                cells();
            }
        });
        const bool done =
            steps.runUntil([&] { return (ran >= atLeast || !model->isBusy()) && steps.readyCount() == 0; },
                           std::chrono::minutes(2));
        steps.setAfterEachTask(nullptr);
        ASSERT_TRUE(done);
    }

    // Until the model is idle and the table has heard of everything.
    void deliver() {
        runSteps([] { return false; }, INT32_MAX);
        for (int i = 0; i < 3; ++i) {
            settle();
            runSteps([] { return true; }, 0);
        }
        cells();
    }

    // The table shows what a table made now from the model shows: nothing it keeps is out of date.
    void expectCurrent() {
        EXPECT_EQ(viewRows(), modelRows());
        FileTableModel fresh(*model, *observer);
        FileTableDelegate freshDelegate(fresh);
        EXPECT_EQ(cellsOf(view->tableModel(), view->delegate()), cellsOf(fresh, freshDelegate));
    }

    void clickHeader(TableColumn column) {
        QHeaderView* header = view->header();
        const int section = static_cast<int>(column);
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, 5));
    }

    std::vector<QModelIndex> allRows() const {
        std::vector<QModelIndex> rows;
        const FileTableModel& table = view->tableModel();
        for (int row = 0; row < table.rowCount(); ++row) {
            const QModelIndex top = table.index(row, 0);
            rows.push_back(top);
            for (int child = 0; child < table.rowCount(top); ++child) {
                rows.push_back(table.index(child, 0, top));
            }
        }
        return rows;
    }

    std::filesystem::path folder;
};

} // namespace

TEST_F(TableRedrawTest, ARescanAfterSortingAndADetailSheetDrawsOnlyTheNewRecords) {
    openTree();
    TableMenu::run(*model, TableMenu::Action::expandAll, {}, {});
    deliver();
    clickHeader(TableColumn::duration);
    deliver();
    clickHeader(TableColumn::name);
    deliver();
    const FileItemPtr file = itemNamed("tracks.mkv");
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centreOf(indexOf(file->id(), 1)));
    deliver();
    ASSERT_NE(view->detailSheet(), nullptr);
    view->detailSheet()->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    deliver();
    ASSERT_EQ(view->detailSheet(), nullptr);
    expectCurrent();

    // Strg+R. The scan's steps come in while the table still shows the rows of the records it dropped.
    model->rescan();
    ASSERT_TRUE(model->isBusy());
    runSteps([] { return false; }, INT32_MAX);
    deliver();
    EXPECT_EQ(model->items().size(), kTree.size());
    expectCurrent();
}

TEST_F(TableRedrawTest, ASeededRandomRunOfRescansRePlansSortsFoldersSelectionsAndSheets) {
    openTree();
    const unsigned seed = 20270102;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const TableColumn sortable[] = {TableColumn::name, TableColumn::duration, TableColumn::sizeBefore,
                                    TableColumn::sizeAfter};
    int rescans = 0;
    // A context menu stays open over several steps before one of its items is chosen.
    std::unique_ptr<QMenu> menu;

    for (int turn = 0; turn < 120; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const auto rows = allRows();
        switch (pick(9)) {
        case 0:
            if (!model->isBusy()) {
                model->rescan();
                ++rescans;
            }
            break;
        case 1:
            // Each change plans every file again.
            model->updateSettings([&](ConversionSettings& s) {
                switch (pick(3)) {
                case 0:
                    s.audioLanguages = s.audioLanguages.count("eng") ? std::set<std::string>{"deu"}
                                                                     : std::set<std::string>{"deu", "eng"};
                    break;
                case 1:
                    s.dropCommentary = !s.dropCommentary;
                    break;
                default:
                    s.convertLosslessAudio = !s.convertLosslessAudio;
                    break;
                }
            });
            break;
        case 2:
            clickHeader(sortable[pick(std::size(sortable))]);
            break;
        case 3:
            if (chance(0.3)) {
                TableMenu::run(*model,
                               chance(0.5) ? TableMenu::Action::expandAll : TableMenu::Action::collapseAll,
                               {}, {});
            } else if (!rows.empty()) {
                const QModelIndex row = rows[pick(rows.size())];
                view->setExpanded(row, !view->isExpanded(row));
            }
            break;
        case 4:
            if (!rows.empty()) {
                view->selectionModel()->select(rows[pick(rows.size())], QItemSelectionModel::ClearAndSelect |
                                                                            QItemSelectionModel::Rows);
            }
            break;
        case 5:
            if (FileDetailSheet* sheet = view->detailSheet()) {
                sheet->reject();
            } else if (!model->items().empty()) {
                TableMenu::showDetails(*model, {model->items()[pick(model->items().size())]->id()});
            }
            break;
        case 6:
            if (!rows.empty()) {
                if (const TableNode* row = view->tableModel().node(rows[pick(rows.size())])) {
                    model->setIncluded({row->id}, std::nullopt);
                }
            }
            break;
        case 7:
            // Progress reports of a run: a file's status and frame rate, and now and then the run's
            // own figures (its order and weights decide the folders' completion times).
            if (!model->items().empty()) {
                const FileItemPtr file = model->items()[pick(model->items().size())];
                switch (pick(4)) {
                case 0:
                    model->setFileStatus(file->id(), JobStatus::queued());
                    break;
                case 1:
                    model->setFileStatus(file->id(), JobStatus::running(static_cast<double>(pick(1000)) / 1000));
                    model->setFileFps(file->id(), static_cast<double>(pick(90)));
                    break;
                case 2:
                    model->setFileStatus(file->id(), JobStatus::done(file->sizeValue(), file->sizeValue() / 2));
                    break;
                default:
                    model->setFileStatus(file->id(), JobStatus::idle());
                    break;
                }
                if (chance(0.2)) {
                    RunStats run;
                    run.started = model->now();
                    run.total = static_cast<int>(model->items().size());
                    for (const FileItemPtr& item : model->items()) {
                        run.order.push_back(item->id());
                        run.weights[item->id()] = 1 + static_cast<double>(pick(5));
                    }
                    model->setRun(run);
                } else if (chance(0.3)) {
                    model->updateRun([&](RunStats& run) {
                        ++run.converted;
                        run.doneWeight += 1;
                        run.finishedOrder.push_back(file->id());
                    });
                }
            }
            break;
        default:
            if (!menu) {
                if (!rows.empty()) {
                    menu.reset(view->buildMenu(
                        view->targetsAt(centreOf(rows[pick(rows.size())].siblingAtColumn(1))), nullptr));
                }
                break;
            }
            // Anything but a sampling run, which would encode.
            if (QList<QAction*> items = menu->actions(); !items.isEmpty()) {
                QAction* item = items[static_cast<qsizetype>(pick(static_cast<std::size_t>(items.size())))];
                if (item->isEnabled() && !item->isSeparator() &&
                    !item->text().startsWith(QStringLiteral("Genau"))) {
                    item->trigger();
                }
            }
            menu.reset();
            break;
        }
        cells();
        runSteps([&] { return chance(0.3); }, static_cast<int>(1 + pick(4)));
        if (chance(0.3)) {
            deliver();
            expectCurrent();
        }
    }
    deliver();
    expectCurrent();
    EXPECT_GE(rescans, 3);
}
