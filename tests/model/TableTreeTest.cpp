/*
 * Checks how the model turns a flat list of file records into table rows. The fixture starts a
 * model for each test, and files() loads it with records below /Filme. The tests then change the
 * root, sort order, selection or open folders and read the result through tableNodes(),
 * sortedItems(), fileIDs() and selectedItem(). Rows carry either a file id or a folder id, and
 * much of the checking is about keeping those two kinds apart. The sorted rows also set the order
 * of sortedItems().
 */
#include "model/WritableRecord.h"
#include "tests/model/ModelFakes.h"

#include <gtest/gtest.h>

using namespace modeltest;
namespace fs = std::filesystem;
using Key = TableSortComparator::Key;

namespace {

FileID file(const char* path) {
    return FileID(path);
}
FolderID folder(const char* path) {
    return FolderID(path);
}

class TableTreeTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
    }

    // Files below /Filme: relative path, size, duration, estimate.
    void files(const std::vector<std::tuple<std::string, std::int64_t, double, double>>& list) {
        std::vector<MutableFileItemPtr> items;
        for (const auto& [path, size, duration, estimate] : list) {
            auto item =
                analysedItem("/Filme", media({.path = "/Filme/" + path, .size = size, .duration = duration}));
            // Only the video part of the estimate is filled in, so the numbers in a test's list
            // decide the order under estimateValue.
            item->setEstimate(SizeEstimate{.videoBytes = estimate});
            items.push_back(item);
        }
        // With /Filme as the root, an item's relativePath() is the very text given in the list,
        // which is what sortedNames() compares.
        model->setRootURL(fs::path("/Filme"));
        model->setItems(items);
    }

    // Reads one level of rows and does not descend into children. To check the files below a
    // folder row, pass that row's children.
    static std::vector<std::string> names(const std::vector<TableNode>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows) {
            result.push_back(row.sortName);
        }
        return result;
    }

    // Returns the files of all folders in one sequence. Relative paths are used instead of names
    // so that the folder each file came from shows in the expected values.
    std::vector<std::string> sortedNames() {
        std::vector<std::string> result;
        for (const auto& item : model->sortedItems()) {
            result.push_back(item->relativePath());
        }
        return result;
    }

    std::unique_ptr<AppModel> model;
};

TEST_F(TableTreeTest, FilesDirectlyInTheFolderGiveAFlatListInTheFileManagersOrder) {
    // The four names tell a natural order from a bytewise one. By bytes the result would be "Folge
    // 10", "Zebra", "folge 2", "Äpfel"; here case does not count, 2 comes before 10, and Ä sorts
    // with A.
    files({{"Folge 10.mkv", 1, 1, 1},
           {"folge 2.mkv", 1, 1, 1},
           {"Äpfel.mkv", 1, 1, 1},
           {"Zebra.mkv", 1, 1, 1}});
    EXPECT_FALSE(model->hasSubfolders());
    auto rows = model->tableNodes();
    EXPECT_EQ(names(rows),
              (std::vector<std::string>{"Äpfel.mkv", "folge 2.mkv", "Folge 10.mkv", "Zebra.mkv"}));
    // A flat row has no children at all, which is different from an empty list of them, and it
    // shares its id with its item so that a selected row leads back to the file.
    for (const auto& row : rows) {
        EXPECT_FALSE(row.children);
        EXPECT_TRUE(row.item);
        EXPECT_EQ(row.id, row.item->id());
    }
}

TEST_F(TableTreeTest, EveryFolderIsARowOfItsOwnBesideItsParent) {
    // Four files in three folders give three rows at the top level. A/B is not nested under A, and
    // the root gets a row named after itself because top.mkv lies directly in it.
    files({{"A/B/b1.mkv", 10, 1, 1}, {"top.mkv", 5, 1, 1}, {"A/a2.mkv", 3, 1, 1}, {"A/a1.mkv", 4, 1, 1}});
    EXPECT_TRUE(model->hasSubfolders());
    auto rows = model->tableNodes();
    ASSERT_EQ(names(rows), (std::vector<std::string>{"A", "A/B", "Filme"}));
    EXPECT_EQ(rows[0].id, folder("/Filme/A"));
    EXPECT_EQ(rows[1].id, folder("/Filme/A/B"));
    EXPECT_EQ(rows[2].id, folder("/Filme"));
    EXPECT_EQ(rows[0].folderName, "A");
    ASSERT_TRUE(rows[0].children);
    // b1.mkv is missing here because it belongs to the row A/B. A folder row holds just the files
    // lying directly in it.
    EXPECT_EQ(names(*rows[0].children), (std::vector<std::string>{"a1.mkv", "a2.mkv"}));
    // The folder's own files in the order of the records, its rows sorted.
    ASSERT_EQ(rows[0].folderItems.size(), 2u);
    // a2.mkv comes before a1.mkv in the list passed to files(), so it is first here although the
    // rows show a1.mkv first.
    EXPECT_EQ(rows[0].folderItems[0]->name(), "a2.mkv");
    // 3 + 4 = 7: the 10 bytes of A/B/b1.mkv are not added to the parent folder.
    EXPECT_EQ(rows[0].sizeValue, 7);
    for (const auto& child : *rows[1].children) {
        EXPECT_FALSE(child.children);
    }
    // The sequence goes folder by folder in row order, so top.mkv comes last, just as the row
    // "Filme" does.
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"A/a1.mkv", "A/a2.mkv", "A/B/b1.mkv", "top.mkv"}));
}

TEST_F(TableTreeTest, WithoutAnOpenedFolderTheTableIsFlat) {
    files({{"A/a.mkv", 1, 1, 1}, {"b.mkv", 1, 1, 1}});
    // The records stay loaded and only the root is taken away. Without it a.mkv is no longer
    // grouped under A, and both files become plain rows.
    model->setRootURL(std::nullopt);
    auto rows = model->tableNodes();
    EXPECT_EQ(names(rows), (std::vector<std::string>{"a.mkv", "b.mkv"}));
}

TEST_F(TableTreeTest, SortsByEveryKeyInBothDirectionsAndKeepsTiesInRecordOrder) {
    // The values are chosen to produce ties: b and d share size 200 and duration 20, while c and a
    // share estimate 5. In the records b stands before d and c before a.
    files({{"c.mkv", 300, 10, 5}, {"a.mkv", 100, 30, 5}, {"b.mkv", 200, 20, 9}, {"d.mkv", 200, 20, 1}});
    struct Case {
        TableSortOrder order;
        std::vector<std::string> expected;
    };
    // Descending is not the ascending result reversed. By size downwards the expected order is c,
    // b, d, a, with the tied b and d still in record order; a plain reversal would give c, d, b,
    // a. With the estimate as second key, d (1) moves ahead of b (9). An empty sort order leaves
    // the records as they were loaded.
    const std::vector<Case> cases = {
        {{{Key::sortName, true}}, {"a.mkv", "b.mkv", "c.mkv", "d.mkv"}},
        {{{Key::sortName, false}}, {"d.mkv", "c.mkv", "b.mkv", "a.mkv"}},
        {{{Key::sizeValue, true}}, {"a.mkv", "b.mkv", "d.mkv", "c.mkv"}},
        {{{Key::sizeValue, false}}, {"c.mkv", "b.mkv", "d.mkv", "a.mkv"}},
        {{{Key::durationValue, true}}, {"c.mkv", "b.mkv", "d.mkv", "a.mkv"}},
        {{{Key::durationValue, false}}, {"a.mkv", "b.mkv", "d.mkv", "c.mkv"}},
        {{{Key::estimateValue, true}}, {"d.mkv", "c.mkv", "a.mkv", "b.mkv"}},
        {{{Key::estimateValue, false}}, {"b.mkv", "c.mkv", "a.mkv", "d.mkv"}},
        // The second comparator decides where the first finds no difference.
        {{{Key::sizeValue, true}, {Key::estimateValue, true}}, {"a.mkv", "d.mkv", "b.mkv", "c.mkv"}},
        {{{Key::estimateValue, true}, {Key::sortName, false}}, {"d.mkv", "c.mkv", "a.mkv", "b.mkv"}},
        {{}, {"c.mkv", "a.mkv", "b.mkv", "d.mkv"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // One model goes through all the cases, so ties have to fall back to the order of the
        // records and not to the order left by the case before.
        model->setSortOrder(cases[i].order);
        EXPECT_EQ(names(model->tableNodes()), cases[i].expected);
    }
}

TEST_F(TableTreeTest, FolderRowsSortByTheirSums) {
    // The sums are A 500, B 100 + 100 = 200 and C 300, so descending by size puts C ahead of B,
    // against the order of their names.
    files({{"A/a.mkv", 500, 1, 1}, {"B/b1.mkv", 100, 1, 1}, {"B/b2.mkv", 100, 1, 1}, {"C/c.mkv", 300, 1, 1}});
    model->setSortOrder({{Key::sizeValue, false}});
    EXPECT_EQ(names(model->tableNodes()), (std::vector<std::string>{"A", "C", "B"}));
    // b1 and b2 are equally large and keep their record order inside B.
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"A/a.mkv", "C/c.mkv", "B/b1.mkv", "B/b2.mkv"}));
}

TEST_F(TableTreeTest, AFolderRowStandsForAllItsFiles) {
    files({{"A/a1.mkv", 1, 1, 1}, {"A/a2.mkv", 1, 1, 1}, {"A/B/b.mkv", 1, 1, 1}, {"top.mkv", 1, 1, 1}});
    // items() is in record order, so index 1 is A/a2.mkv.
    const FileID second = model->items()[1]->id();
    // The file is excluded, loses its file info and gets a probe error. None of this may drop it
    // from the files its folder row stands for.
    model->setIncluded({second}, false);
    model->setFileInfo(second, std::nullopt);
    writable(model->items()[1])->setProbeError("kaputt");
    using Set = std::set<FileID>;
    // A/B/b.mkv is not part of the answer: a folder id stands for the files directly in that
    // folder, not for the whole subtree.
    EXPECT_EQ(model->fileIDs({folder("/Filme/A")}), (Set{file("/Filme/A/a1.mkv"), file("/Filme/A/a2.mkv")}));
    EXPECT_EQ(model->fileIDs({folder("/Filme")}), Set{file("/Filme/top.mkv")});
    EXPECT_EQ(model->fileIDs({folder("/Filme/A/B"), file("/Filme/top.mkv")}),
              (Set{file("/Filme/A/B/b.mkv"), file("/Filme/top.mkv")}));
    // Folders without a row, outside the root or below it, yield an empty set and no error.
    EXPECT_EQ(model->fileIDs({folder("/Anderswo"), folder("/Filme/X")}), Set{});

    EXPECT_FALSE(model->isFolder(file("/Filme/A/a1.mkv")));
    EXPECT_TRUE(model->isFolder(folder("/Filme/A")));
    // An id that matches no loaded file counts as a folder, even when it was built as a file id. A
    // true result therefore does not prove that such a folder exists.
    EXPECT_TRUE(model->isFolder(file("/gar/nichts")));
}

TEST_F(TableTreeTest, FolderAndFileIdsOfOnePathAreNeverTakenForEachOther) {
    // A file without extension named like a folder beside it.
    files({{"A", 1, 1, 1}, {"A/a.mkv", 1, 1, 1}});
    // Both ids hold the same path, so a RowID must also compare which kind it holds. Otherwise
    // selecting the file "A" would pick up the contents of the folder "A".
    EXPECT_NE(RowID(file("/Filme/A")), RowID(folder("/Filme/A")));
    EXPECT_EQ(model->fileIDs({file("/Filme/A")}), std::set<FileID>{file("/Filme/A")});
    EXPECT_EQ(model->fileIDs({folder("/Filme/A")}), std::set<FileID>{file("/Filme/A/a.mkv")});
    EXPECT_FALSE(model->isFolder(file("/Filme/A")));
    EXPECT_TRUE(model->isFolder(folder("/Filme/A")));
    model->setSelection({folder("/Filme/A")});
    EXPECT_FALSE(model->selectedItem());
    model->setSelection({file("/Filme/A")});
    ASSERT_TRUE(model->selectedItem());
    EXPECT_EQ(model->selectedItem()->relativePath(), "A");
}

TEST_F(TableTreeTest, TheSelectedItemIsTheFileOfTheFirstSelectedRow) {
    files({{"A/a.mkv", 1, 1, 1}, {"B/b.mkv", 1, 1, 1}});
    EXPECT_FALSE(model->selectedItem());
    model->setSelection({file("/Filme/B/b.mkv")});
    ASSERT_TRUE(model->selectedItem());
    EXPECT_EQ(model->selectedItem()->name(), "b.mkv");
    // A folder row has no single file to show, so selecting one clears the selected item although
    // A contains just one file.
    model->setSelection({folder("/Filme/A")});
    EXPECT_FALSE(model->selectedItem());
    // a.mkv comes first both in the selection passed in and in the table.
    model->setSelection({file("/Filme/A/a.mkv"), file("/Filme/B/b.mkv")});
    ASSERT_TRUE(model->selectedItem());
    EXPECT_EQ(model->selectedItem()->name(), "a.mkv");
}

TEST_F(TableTreeTest, FoldersOpenAndCloseByToggleAndBinding) {
    files({{"A/a.mkv", 1, 1, 1}, {"B/b.mkv", 1, 1, 1}});
    // folderID() takes a path relative to the root, and the empty path means the root itself.
    const FolderID a = model->folderID("A");
    EXPECT_EQ(a, folder("/Filme/A"));
    EXPECT_EQ(model->folderID(""), folder("/Filme"));
    // The binding reads the model each time get() is called. That is why this one object, fetched
    // before any change, follows every later toggle.
    auto expansion = model->expansion(a);
    EXPECT_FALSE(expansion.get());
    model->toggleFolder(a);
    EXPECT_TRUE(expansion.get());
    expansion.set(false);
    // Closing a folder removes its id from the set, so the set holds the open folders only.
    EXPECT_TRUE(model->expandedFolders().empty());
    expansion.set(true);
    EXPECT_EQ(model->expandedFolders(), std::set<FolderID>{a});
    model->toggleFolder(a);
    EXPECT_FALSE(expansion.get());
    // Closed or open, a folder's files are in the run order.
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"A/a.mkv", "B/b.mkv"}));
}

} // namespace
