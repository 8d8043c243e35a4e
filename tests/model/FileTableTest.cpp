/*
 * Checks the table's rows and the row changes reported between two of its states, first with
 * diffRows on plain lists, then with the table the model keeps. The reported steps are carried out
 * on a copy, as a view would, and the copy has to end up equal to the new rows. Each step's
 * indexes refer to the list left by the steps before it, so they must be applied in order; a reset
 * replaces them with the whole new list. The random test also compares the kept table with one
 * built from nothing.
 */
#include "model/FileTable.h"
#include "tests/model/ModelFakes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace modeltest;
namespace fs = std::filesystem;
using Key = TableSortComparator::Key;
using Kind = RowChange::Kind;

namespace {

std::vector<RowID> files(const std::string& names) {
    std::vector<RowID> ids;
    for (char name : names) {
        // One row per letter, so "abc" is three rows. A letter should stand once in a list, as the
        // same letter gives the same id.
        ids.emplace_back(FileID(std::string("/F/") + name));
    }
    return ids;
}

// Applies the steps to a list as a view would.
void apply(std::vector<RowID>& rows, const RowChange& step, const std::vector<RowID>& after) {
    // Made anew for each use, because erase and insert invalidate earlier iterators.
    const auto at = [&](std::size_t i) { return rows.begin() + static_cast<std::ptrdiff_t>(i); };
    switch (step.kind) {
    case Kind::removed:
        rows.erase(at(step.first), at(step.first + step.count));
        break;
    case Kind::inserted:
        // The new rows are read from after at the very indexes where they are put. This needs
        // removals and moves to come first and insertions to run from the front, so that
        // everything before first is already in its final place.
        rows.insert(at(step.first), after.begin() + static_cast<std::ptrdiff_t>(step.first),
                    after.begin() + static_cast<std::ptrdiff_t>(step.first + step.count));
        break;
    case Kind::moved: {
        // Copied first, as the erase destroys it. to is an index in the list without the row:
        // moved(0, 3) on abcd leaves bcd and gives bcda.
        RowID row = rows[step.first];
        rows.erase(at(step.first));
        rows.insert(at(step.to), row);
        break;
    }
    }
}

} // namespace

// Found by the test framework beside the type, so that a failed comparison names the steps.
void PrintTo(const RowChange& c, std::ostream* os) {
    // Indexed by the enum's value, so the names must stay in the order of RowChange::Kind. A move
    // prints its target where the others print a count.
    const char* kinds[] = {"inserted", "removed", "moved"};
    *os << kinds[static_cast<int>(c.kind)] << "(" << c.first << ", " << (c.kind == Kind::moved ? c.to : c.count) << ")";
}

namespace {

TEST(RowDiffTest, RemovalsMovesAndInsertionsTurnTheOldListIntoTheNew) {
    struct Case {
        std::string before, after;
        std::vector<RowChange> expected;
    };
    const auto removed = [](std::size_t first, std::size_t count) {
        return RowChange{Kind::removed, std::nullopt, first, count, 0};
    };
    const auto inserted = [](std::size_t first, std::size_t count) {
        return RowChange{Kind::inserted, std::nullopt, first, count, 0};
    };
    const auto moved = [](std::size_t from, std::size_t to) {
        return RowChange{Kind::moved, std::nullopt, from, 1, to};
    };
    // Removals go from the back, so the indexes of the ones still to come stay right. The last
    // case in full: removed(2, 1) turns abxc into abc, moved(2, 0) into cab and inserted(1, 1)
    // into cyab.
    const std::vector<Case> cases = {
        {"abc", "abc", {}},
        {"", "abc", {inserted(0, 3)}},
        {"abc", "", {removed(0, 3)}},
        {"abcde", "ae", {removed(1, 3)}},
        {"abcde", "bd", {removed(4, 1), removed(2, 1), removed(0, 1)}},
        {"ace", "abcde", {inserted(1, 1), inserted(3, 1)}},
        // One row to the front or to the back is one move, whatever the length.
        {"bcda", "abcd", {moved(3, 0)}},
        {"abcd", "bcda", {moved(0, 3)}},
        {"abcd", "dcba", {moved(2, 3), moved(1, 3), moved(0, 3)}},
        {"abxc", "cyab", {removed(2, 1), moved(2, 0), inserted(1, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " -> " + c.after);
        RowChanges changes;
        const auto before = files(c.before);
        const auto after = files(c.after);
        diffRows(before, after, std::nullopt, changes);
        EXPECT_FALSE(changes.reset);
        EXPECT_EQ(changes.steps, c.expected);
        auto rows = before;
        for (const auto& step : changes.steps) {
            apply(rows, step, after);
        }
        EXPECT_EQ(rows, after);
    }
}

TEST(RowDiffTest, AShuffleOfManyRowsIsAReset) {
    std::vector<RowID> before;
    for (int i = 0; i < 500; ++i) {
        before.emplace_back(FileID("/F/" + std::to_string(i)));
    }
    // Reversed, no two rows keep their order, so 499 of 500 would have to move one by one; a reset
    // takes the place of the steps.
    std::vector<RowID> after(before.rbegin(), before.rend());
    RowChanges changes;
    diffRows(before, after, std::nullopt, changes);
    EXPECT_TRUE(changes.reset);
    EXPECT_TRUE(changes.steps.empty());
}

// What a view mirrors of the table: the top-level ids and each folder row's file row ids.
struct Mirror {
    std::vector<RowID> top;
    std::map<FolderID, std::vector<RowID>> children;

    static Mirror of(const std::vector<TableNode>& nodes) {
        Mirror mirror;
        for (const auto& node : nodes) {
            mirror.top.push_back(node.id);
            if (node.children) {
                auto& rows = mirror.children[*node.id.folder()];
                for (const auto& child : *node.children) {
                    rows.push_back(child.id);
                }
            }
        }
        return mirror;
    }

    // Follows the reported steps; new rows (and a new folder row's file rows) come from `now`.
    void follow(const RowChanges& changes, const Mirror& now) {
        if (changes.reset) {
            *this = now;
            return;
        }
        for (const auto& step : changes.steps) {
            if (step.parent) {
                // A step with a parent counts within that folder's rows. at throws for a folder
                // the mirror does not know, which fails the test.
                apply(children.at(*step.parent), step, now.children.at(*step.parent));
                continue;
            }
            if (step.kind == Kind::removed) {
                // Has to run before the step is applied, while the indexes still name the rows
                // that go.
                for (std::size_t i = step.first; i < step.first + step.count; ++i) {
                    if (const FolderID* folder = top[i].folder()) {
                        children.erase(*folder);
                    }
                }
            }
            apply(top, step, now.top);
            if (step.kind == Kind::inserted) {
                // After the step the same indexes name the new rows. A new folder row brings its
                // file rows whole. A moved one needs nothing, as children are keyed by folder id
                // and not by place.
                for (std::size_t i = step.first; i < step.first + step.count; ++i) {
                    if (const FolderID* folder = top[i].folder()) {
                        children[*folder] = now.children.at(*folder);
                    }
                }
            }
        }
    }

    bool operator==(const Mirror&) const = default;
};

void expectSameRows(const std::vector<TableNode>& kept, const std::vector<TableNode>& fresh) {
    // An assert only leaves this function, not the calling test, but it keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(kept.size(), fresh.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i].id.path().string());
        EXPECT_EQ(kept[i].id, fresh[i].id);
        // The same record, not an equal one: shared pointers compare by address.
        EXPECT_EQ(kept[i].item, fresh[i].item);
        EXPECT_EQ(kept[i].folderName, fresh[i].folderName);
        EXPECT_EQ(kept[i].folderItems, fresh[i].folderItems);
        EXPECT_EQ(kept[i].sortName, fresh[i].sortName);
        EXPECT_EQ(kept[i].durationValue, fresh[i].durationValue);
        EXPECT_EQ(kept[i].sizeValue, fresh[i].sizeValue);
        EXPECT_EQ(kept[i].estimateValue, fresh[i].estimateValue);
        ASSERT_EQ(kept[i].children.has_value(), fresh[i].children.has_value());
        if (kept[i].children) {
            expectSameRows(*kept[i].children, *fresh[i].children);
        }
    }
}

class FileTableTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
        model->setRootURL(fs::path("/Filme"));
        // Runs the work left by setting the root before the test subscribes, so delivered starts
        // without it.
        queue.runReady();
        subscription = model->subscribe([this](const ChangeSet& changes) { delivered.push_back(changes); });
    }

    MutableFileItemPtr file(const std::string& relative, std::int64_t size, double estimate) {
        auto item = analysedItem("/Filme", media({.path = "/Filme/" + relative, .size = size}));
        item->setEstimate(SizeEstimate{.videoBytes = estimate});
        return item;
    }

    std::unique_ptr<AppModel> model;
    std::vector<ChangeSet> delivered;
    // Declared last and so destroyed first, before the model and before the list its callback
    // writes to.
    Subscription subscription;
};

TEST_F(FileTableTest, ReportedRowChangesMatchAFreshBuildAfterRandomChanges) {
    std::mt19937 random(20261219);
    const std::vector<std::string> folders = {"", "A/", "A/B/", "C/"};
    const std::vector<Key> keys = {Key::sortName, Key::durationValue, Key::sizeValue, Key::estimateValue};
    std::vector<MutableFileItemPtr> items;
    int made = 0;
    Mirror mirror = Mirror::of(model->tableNodes());
    // n must not be 0, as n - 1 would wrap around to the largest value.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto small = [&] { return static_cast<std::int64_t>(pick(4)); }; // few values: many ties

    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // An empty list leaves no record to pick, so such a round adds files.
        const std::size_t action = items.empty() ? 0 : pick(9);
        std::string what;
        // The whole change runs inside one queued task, so its effects are gathered and at most
        // one report is expected after it.
        queue.post([&] {
            switch (action) {
            case 0: { // a scan finds more files
                what = "add";
                const std::size_t count = 1 + pick(3);
                for (std::size_t i = 0; i < count; ++i) {
                    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pick(items.size() + 1)),
                                 file(folders[pick(folders.size())] + "f" + std::to_string(made++) + ".mkv",
                                      small(), static_cast<double>(small())));
                }
                model->setItems(items);
                break;
            }
            case 1: // and loses some
                what = "remove";
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(pick(items.size())));
                model->setItems(items);
                break;
            case 2:
                what = "sort order";
                model->setSortOrder({{keys[pick(keys.size())], pick(2) == 0}, {keys[pick(keys.size())], pick(2) == 0}});
                break;
            case 3:
                what = "estimate";
                items[pick(items.size())]->setEstimate(SizeEstimate{.videoBytes = static_cast<double>(small())});
                break;
            case 4: { // a new probe result: size and duration
                what = "info";
                auto& item = items[pick(items.size())];
                MediaInfo info = *item->info();
                info.fileSize = small();
                info.duration = static_cast<double>(small());
                model->setFileInfo(item->id(), info);
                break;
            }
            case 5:
                what = "inclusion";
                model->setIncluded({items[pick(items.size())]->id()}, std::nullopt);
                break;
            case 6: { // a replacement renames a file
                what = "rename";
                auto& item = items[pick(items.size())];
                // The folder and the id stay; only the name changes, so the row may move within
                // its folder.
                item->setUrl(item->url().parent_path() / ("r" + std::to_string(made++) + ".mkv"));
                break;
            }
            case 7:
                what = "folder";
                model->setRootURL(pick(4) == 0 ? std::optional<fs::path>() : std::optional<fs::path>("/Filme"));
                break;
            default: // nothing a row shows
                what = "status";
                // The fraction is new in every round, so the status really changes and has to be
                // delivered.
                model->setFileStatus(items[pick(items.size())]->id(), JobStatus::running(round / 1000.0));
                break;
            }
        });
        delivered.clear();
        queue.runReady();
        SCOPED_TRACE(what);
        ASSERT_LE(delivered.size(), 1u);
        const auto& kept = model->tableNodes();
        FileTable fresh;
        RowChanges ignored;
        fresh.rebuild(model->items(), model->rootURL(), model->sortOrder(), ignored);
        expectSameRows(kept, fresh.nodes());
        EXPECT_EQ(model->sortedItems(), fresh.sortedItems());

        const Mirror now = Mirror::of(kept);
        // Without a report the mirror stays as it is and must still match, so a change that was
        // not reported shows below.
        if (!delivered.empty()) {
            EXPECT_EQ(delivered[0].rowsChanged, !delivered[0].rows.empty());
            mirror.follow(delivered[0].rows, now);
        }
        // An assert, as the mirror lives on through the rounds and one wrong row would upset the
        // steps after it.
        ASSERT_EQ(mirror, now);
        if (what == "status") {
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_FALSE(delivered[0].rowsChanged);
        }
    }
}

TEST_F(FileTableTest, RowsAreFoundByIdAndFolderRowsStandForTheirFiles) {
    auto a = file("A/a.mkv", 1, 1);
    auto b = file("A/b.mkv", 2, 2);
    auto top = file("top.mkv", 3, 3);
    model->setItems({a, b, top});
    const FileTable& table = model->table();
    const auto where = table.locate(*b);
    ASSERT_TRUE(where);
    ASSERT_TRUE(where->parent);
    EXPECT_EQ(table.node(*where)->item, b);
    // parent is an index into the top-level rows, the same number that locate gives for the folder
    // itself.
    EXPECT_EQ(table.nodes()[*where->parent].id, RowID(model->folderID("A")));
    EXPECT_EQ(table.locate(model->folderID("A")), where->parent);
    EXPECT_FALSE(table.locate(model->folderID("Nirgends")));
    ASSERT_TRUE(table.filesOf(model->folderID("")));
    // Files directly in the root are found under the empty folder name.
    EXPECT_EQ(*table.filesOf(model->folderID("")), std::vector<FileItemPtr>{top});
}

} // namespace
