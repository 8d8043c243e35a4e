/*
 * Checks that changes to a model and its records reach a subscriber as one merged ChangeSet for
 * each step of the main queue, naming exactly the fields and files that changed. The fixture
 * starts a model with three records and drains the queue before it subscribes; a test then makes
 * changes, runs the queue and inspects what arrived. Values read back at once, while delivery
 * waits for the queue. The last test needs no model and exercises the FileChanges container by
 * itself, from 1 to 20000 files.
 */
#include "tests/model/ModelFakes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

class ChangeSetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
        for (int i = 0; i < 3; ++i) {
            items.push_back(analysedItem("/Filme", media({.path = "/Filme/f" + std::to_string(i) + ".mkv"})));
        }
        model->setItems(items);
        model->recompute();
        queue.runReady();
        // Subscribing after the queue has run keeps the changes of this set-up out of `delivered`.
        subscription = model->subscribe([this](const ChangeSet& changes) { delivered.push_back(changes); });
    }

    // Runs `action` as one step on the main queue and returns what the subscriber got meanwhile.
    std::vector<ChangeSet> step(const std::function<void()>& action) {
        // Leftovers of an earlier step must go first, or the caller would count them as change
        // sets of this one.
        delivered.clear();
        queue.post(action);
        queue.runReady();
        return delivered;
    }

    std::unique_ptr<AppModel> model;
    std::vector<MutableFileItemPtr> items;
    std::vector<ChangeSet> delivered;
    // Declared last and so destroyed first, while `delivered`, which its callback fills through
    // `this`, still exists.
    Subscription subscription;
};

// What a step should report. The number of files is compared too, so a file left out here must not
// turn up in the change set.
struct Expected {
    ModelFields fields;
    std::map<int, FileParts> files; // by index into items
    bool rowsChanged = false;
};

// The cases share one model and run in order, each starting from the state the one before it left,
// so they cannot be reordered freely.
TEST_F(ChangeSetTest, EachStepYieldsOneChangeSetOfExactlyWhatChanged) {
    using F = ModelField;
    using P = FilePart;
    struct Case {
        std::string name;
        std::function<void()> action;
        std::optional<Expected> expected; // none: no change set at all
    };
    const std::vector<Case> cases = {
        {"settings change re-plans every file",
         [&] { model->updateSettings([](ConversionSettings& s) { s.codec = VideoCodecChoice::keepVideo; }); },
         Expected{{F::settings}, {{0, {P::plan, P::estimate}}, {1, {P::plan, P::estimate}}, {2, {P::plan, P::estimate}}}}},
        {"progress tick of a running file",
         [&] {
             items[1]->setStatus(JobStatus::running(0.25));
             items[1]->setFps(48);
         },
         Expected{{}, {{1, {P::status, P::fps}}}}},
        {"the next tick, of two files",
         [&] {
             // The frame rate of 48 set in the previous case stays untouched, so file 1 reports
             // its status alone this time.
             items[1]->setStatus(JobStatus::running(0.5));
             items[2]->setStatus(JobStatus::running(0.1));
         },
         Expected{{}, {{1, {P::status}}, {2, {P::status}}}}},
        {"status change and the run's statistics",
         [&] {
             model->setRun(RunStats());
             items[1]->setStatus(JobStatus::done(10, 5));
         },
         Expected{{F::run}, {{1, {P::status}}}}},
        {"equal assignments", 
         [&] {
             // Repeats the status the previous case set. Equal values must yield no change set at
             // all, not an empty one.
             items[1]->setStatus(JobStatus::done(10, 5));
             items[0]->setPlan(items[0]->plan());
             items[0]->setEstimate(items[0]->estimate());
             model->setSettings(model->settings());
             model->setMessage(std::nullopt);
             model->recompute();
         },
         std::nullopt},
        {"inclusion of a file", [&] { model->setIncluded({items[2]->id()}, false); },
         Expected{{}, {{2, {P::included}}}}},
        {"a scan's new records",
         [&] {
             // Index 3 exists only from here on. The older files keep their plans and must not be
             // listed.
             items.push_back(analysedItem("/Filme", media({.path = "/Filme/neu.mkv"})));
             model->setItems(items);
             model->recompute();
         },
         Expected{{F::items}, {{3, {P::plan, P::estimate}}}, true}},
        {"a stop of a paused run",
         [&] {
             // Three calls in one step, expected back merged into a single change set.
             model->setIsPaused(true);
             model->setActivity(Activity::converting());
             model->stop();
         },
         Expected{{F::isPaused, F::activity}, {}}},
        {"sort order that moves none (equal sizes keep the order of the records)",
         [&] { model->setSortOrder({{TableSortComparator::Key::sizeValue, false}}); },
         Expected{{F::sortOrder}, {}, false}},
        {"sort order that moves rows",
         [&] { model->setSortOrder({{TableSortComparator::Key::sortName, false}}); },
         Expected{{F::sortOrder}, {}, true}},
        {"opening a folder row changes no rows",
         [&] { model->setExpandedFolders({model->folderID("A")}); },
         Expected{{F::expandedFolders}, {}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = step(c.action);
        if (!c.expected) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // Has to be an ASSERT, since front() on an empty vector is undefined.
        ASSERT_EQ(got.size(), 1u);
        const ChangeSet& changes = got.front();
        EXPECT_EQ(changes.fields, c.expected->fields);
        EXPECT_EQ(changes.rowsChanged, c.expected->rowsChanged);
        // The loop below visits only expected files; this comparison is what catches a surplus
        // one.
        ASSERT_EQ(changes.files.size(), c.expected->files.size());
        for (const auto& [index, parts] : c.expected->files) {
            EXPECT_EQ(changes.partsOf(items[index]->id()), parts) << items[index]->id().string();
        }
    }
}

TEST_F(ChangeSetTest, ReadsSeeNewValuesAtOnceAndChangesBySubscribersComeNext) {
    std::vector<ChangeSet> seen;
    auto second = model->subscribe([&](const ChangeSet& changes) {
        seen.push_back(changes);
        // Guards against an endless loop: the second delivery finds "zwei" and sets nothing more.
        if (changes.fields.has(ModelField::message) && model->message() == "eins") {
            model->setMessage("zwei");
        }
    });
    model->setMessage("eins");
    EXPECT_EQ(model->message(), "eins");
    EXPECT_TRUE(seen.empty()) << "delivered at the end of the step, not at the assignment";
    queue.runReady();
    // One runReady delivers both: "eins" first, then the change the callback made during that
    // delivery.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(model->message(), "zwei");
    EXPECT_TRUE(seen[1].fields.has(ModelField::message));
}

TEST_F(ChangeSetTest, RecordsReportOnlyWhileTheyBelongToTheModel) {
    // This pointer and `items` keep the record alive after the model lets go of it.
    MutableFileItemPtr old = items[0];
    model->setItems({items[1]});
    queue.runReady();
    // Discards what the removal itself reported, so that only the later status change could fill
    // the list.
    delivered.clear();
    old->setStatus(JobStatus::queued());
    queue.runReady();
    EXPECT_TRUE(delivered.empty());
    // A record outliving its model reports to nobody.
    model.reset();
    // This record belonged to the model until the model was destroyed, so its setter must cope
    // with the owner being gone.
    items[1]->setStatus(JobStatus::queued());
    queue.runReady();
    EXPECT_TRUE(delivered.empty());
}

} // namespace

namespace {

// The change set's own index of files: ids made separately from equal paths name one entry, entries
// keep the order of first changes, and lookups stay right as the index grows past many files.
TEST(FileChangesTest, OneEntryPerPathInTheOrderOfFirstChangesAtAnySize) {
    for (int count : {1, 7, 8, 9, 1000, 20000}) {
        SCOPED_TRACE(count);
        std::vector<FileID> ids;
        for (int n = 0; n < count; ++n) {
            // Spreads the files over up to 13 folders while the number keeps each path unique: 0
            // and 13 share "Serie 0" but are f0 and f13.
            ids.emplace_back(
                fs::path("/Filme/Serie " + std::to_string(n % 13) + "/f" + std::to_string(n) + ".mkv"));
        }
        FileChanges changes;
        for (const FileID& id : ids) {
            changes[id].add(FilePart::plan);
        }
        // Again, through ids of their own: the same files.
        for (int n = 0; n < count; n += 2) {
            // Builds a new id from the path instead of reusing the stored one, so a match must
            // come from equal paths. With 7 files, numbers 0, 2, 4 and 6 gain the second part.
            changes[FileID(ids[static_cast<std::size_t>(n)].path())].add(FilePart::estimate);
        }
        // The second pass must have added no entries; equal sizes also keep ids[position] in range
        // below.
        ASSERT_EQ(changes.size(), ids.size());
        std::size_t position = 0;
        for (const auto& [id, parts] : changes) {
            ASSERT_EQ(id, ids[position]);
            // Even positions were touched by both passes, odd ones only by the first.
            const FileParts expected =
                position % 2 == 0 ? FileParts{FilePart::plan, FilePart::estimate} : FileParts{FilePart::plan};
            ASSERT_EQ(parts, expected) << id.string();
            ASSERT_EQ(changes.partsOf(FileID(id.path())), expected) << id.string();
            ++position;
        }
        // Unknown files, and a default-made id, must read as absent or empty.
        EXPECT_EQ(changes.count(FileID(fs::path("/Filme/anders.mkv"))), 0u);
        EXPECT_TRUE(changes.partsOf(FileID(fs::path("/Filme/anders.mkv"))).empty());
        EXPECT_TRUE(changes.partsOf(FileID()).empty());
    }
}

} // namespace
