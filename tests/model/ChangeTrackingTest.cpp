/*
 * Checks which assignments to a file record and to the application model reach their subscribers
 * as a change, and which stay silent. Two tables of assignments run row by row against a single
 * object, so a row starts from the state the row before it left behind, and the order of the rows
 * is part of the test. A file record reports during the setter call, while the model collects its
 * changes until deliverChanges hands them out, hence one helper for each. The remaining tests
 * compare job statuses pair by pair and let one subscriber remove another in the middle of a
 * notification.
 */
#include "tests/model/ModelFakes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// One assignment and how many notifications it must cause, and of which field.
template <typename Target, typename Field> struct Assignment {
    // Goes into the failure trace; without it a failing row could not be told from its neighbours,
    // as the checks all sit on the same lines.
    std::string name;
    std::function<void(Target&)> assign;
    // Filled in for silent rows too, but compared once per notification seen, so with a count of 0
    // it only documents the row.
    Field field;
    // An exact count, not a minimum: a setter that reports twice for one assignment fails as
    // surely as one that stays silent.
    int notifications;
};

// Subscribes afresh for each row, so that a row counts its own notifications and none of an
// earlier row. The target itself is not reset, which is what lets a row repeat the assignment
// before it and expect silence.
template <typename Target, typename Field>
void expectNotifications(Target& target, const std::vector<Assignment<Target, Field>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Field> seen;
        // The handle has to live through the assignment, since the subscription ends with it. It
        // is declared after the vector its callback writes to, and so is destroyed before it.
        auto subscription = target.subscribe([&](Field field) { seen.push_back(field); });
        c.assign(target);
        // A wrong count leaves the helper at once: the rows that follow build on this row's state
        // and would add misleading failures.
        ASSERT_EQ(static_cast<int>(seen.size()), c.notifications);
        for (Field field : seen) {
            EXPECT_EQ(field, c.field);
        }
    }
}

// The model's fields reach their readers through change sets: each assignment is delivered on its own
// and must name its field alone, or nothing.
void expectChangeSets(AppModel& model, const std::vector<Assignment<AppModel, ModelField>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hands out whatever start-up or the row before left pending while nobody here is
        // listening yet; otherwise it would arrive with this row's change and spoil both the count
        // and the field.
        model.deliverChanges();
        std::vector<ModelFields> seen;
        auto subscription = model.subscribe([&](const ChangeSet& changes) {
            // A change set can arrive without any model field in it. Such a set says nothing about
            // the assignments in the table and is left out of the count.
            if (!changes.fields.empty()) {
                seen.push_back(changes.fields);
            }
        });
        c.assign(model);
        // The assignment alone is not enough here, unlike with a file record: the callback has to
        // run before the count below is read.
        model.deliverChanges();
        ASSERT_EQ(static_cast<int>(seen.size()), c.notifications);
        for (ModelFields fields : seen) {
            // Compares the whole set rather than asking whether the field is in it, so an
            // assignment that also reports a second field fails.
            EXPECT_EQ(fields, ModelFields{c.field});
        }
    }
}

// Covers the setters that compare old and new value as well as those that report each call. The
// second kind matters to readers that must refresh even when they are handed an equal value.
TEST(ChangeTrackingTest, FileItemFieldsWithEqualityNotifyOnlyOnChange) {
    FileItem item("/Filme/a.mkv", "/Filme");
    using F = FileItem::Field;
    // Two rows assign this same object through a reference capture, so it has to be declared
    // before the table and outlive it.
    const MediaInfo info = media({});
    // The status rows show how finely values are told apart: 0.5 after 0.5 is silent, 0.51 after
    // 0.5 reports, and analyzing at 0.51 after running at 0.51 reports too, because the case
    // differs though the fraction does not. The included rows rely on a new record being included,
    // so true is silent and false reports.
    const std::vector<Assignment<FileItem, F>> cases = {
        {"new url", [](FileItem& i) { i.setUrl("/Filme/a.hevc.mkv"); }, F::url, 1},
        {"same url", [](FileItem& i) { i.setUrl("/Filme/a.hevc.mkv"); }, F::url, 0},
        {"probe error", [](FileItem& i) { i.setProbeError("kaputt"); }, F::probeError, 1},
        {"same probe error", [](FileItem& i) { i.setProbeError("kaputt"); }, F::probeError, 0},
        {"no probe error", [](FileItem& i) { i.setProbeError(std::nullopt); }, F::probeError, 1},
        {"no probe error again", [](FileItem& i) { i.setProbeError(std::nullopt); }, F::probeError, 0},
        {"incomplete", [](FileItem& i) { i.setMayBeIncomplete(true); }, F::mayBeIncomplete, 1},
        {"incomplete again", [](FileItem& i) { i.setMayBeIncomplete(true); }, F::mayBeIncomplete, 0},
        {"included as it was", [](FileItem& i) { i.setIncluded(true); }, F::included, 0},
        {"excluded", [](FileItem& i) { i.setIncluded(false); }, F::included, 1},
        {"sampling", [](FileItem& i) { i.setIsSampling(true); }, F::isSampling, 1},
        {"sampling again", [](FileItem& i) { i.setIsSampling(true); }, F::isSampling, 0},
        {"running half", [](FileItem& i) { i.setStatus(JobStatus::running(0.5)); }, F::status, 1},
        {"running half again", [](FileItem& i) { i.setStatus(JobStatus::running(0.5)); }, F::status, 0},
        {"running on", [](FileItem& i) { i.setStatus(JobStatus::running(0.51)); }, F::status, 1},
        {"analyzing same fraction", [](FileItem& i) { i.setStatus(JobStatus::analyzing(0.51)); }, F::status,
         1},
        {"fps", [](FileItem& i) { i.setFps(24.5); }, F::fps, 1},
        {"same fps", [](FileItem& i) { i.setFps(24.5); }, F::fps, 0},
        // The probe result notifies every time.
        {"info", [&](FileItem& i) { i.setInfo(info); }, F::info, 1},
        {"same info", [&](FileItem& i) { i.setInfo(info); }, F::info, 1},
        // An equal plan or estimate is no change: a re-plan that moves nothing reports nothing.
        {"plan", [](FileItem& i) { i.setPlan(Plan{}); }, F::plan, 1},
        {"same plan", [](FileItem& i) { i.setPlan(Plan{}); }, F::plan, 0},
        {"estimate", [](FileItem& i) { i.setEstimate(SizeEstimate{}); }, F::estimate, 1},
        {"same estimate", [](FileItem& i) { i.setEstimate(SizeEstimate{}); }, F::estimate, 0},
        {"other estimate", [](FileItem& i) { i.setEstimate(SizeEstimate{.videoBytes = 1}); }, F::estimate, 1},
        {"samples", [](FileItem& i) { i.setSamples({}); }, F::samples, 1},
        // In place always notifies.
        {"one sample", [](FileItem& i) { i.setSample("k", sample(1, 1, 1, 20)); }, F::samples, 1},
        {"same sample", [](FileItem& i) { i.setSample("k", sample(1, 1, 1, 20)); }, F::samples, 1},
    };
    expectNotifications(item, cases);
}

// Equality has to look at the case as well as at the numbers or text it carries; with either left
// out, a change of status could pass for no change.
TEST(ChangeTrackingTest, JobStatusEqualityComparesCaseAndPayload) {
    struct Case {
        JobStatus a, b;
        bool equal;
    };
    // Unequal pairs differ in as little as possible. done(10, 5) meets done(10, 6) and done(11,
    // 5), so each of its two numbers is checked on its own, and noSavings(10) meets done(10, 0),
    // where the case has to decide.
    const std::vector<Case> cases = {
        {JobStatus::idle(), JobStatus(), true},
        {JobStatus::idle(), JobStatus::queued(), false},
        {JobStatus::running(0.25), JobStatus::running(0.25), true},
        {JobStatus::running(0.25), JobStatus::analyzing(0.25), false},
        {JobStatus::done(10, 5), JobStatus::done(10, 5), true},
        {JobStatus::done(10, 5), JobStatus::done(10, 6), false},
        {JobStatus::done(10, 5), JobStatus::done(11, 5), false},
        {JobStatus::noSavings(10), JobStatus::noSavings(10), true},
        {JobStatus::noSavings(10), JobStatus::done(10, 0), false},
        {JobStatus::failed("a"), JobStatus::failed("a"), true},
        {JobStatus::failed("a"), JobStatus::failed("b"), false},
        {JobStatus::uploading(), JobStatus::uploading(), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The rows have no names, so the index stands in: a failure traced with 3 is running(0.25)
        // against analyzing(0.25).
        SCOPED_TRACE(i);
        // The outcome of == is compared with the expected one, which lets equal and unequal pairs
        // share one check.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
    }
}

// GoogleTest wants all tests of a suite to use one fixture class. The plain TEST cases already use
// the other suite name, so the tests that need a model get a suite of their own.
class ModelChangeTrackingTest : public ModelTest {};

TEST_F(ModelChangeTrackingTest, ModelFieldsFollowTheirAssignmentRule) {
    auto model = startedModel();
    using F = AppModel::Field;
    // Captured by reference in the rows that set the records and the detail item, so both rows of
    // a pair hand in the same pointer and still expect a report.
    auto item = std::make_shared<FileItem>("/Filme/a.mkv", "/Filme");
    // Rows lean on each other here as well. Closing and opening the folder need it expanded by the
    // rows before, and "same run" reads back the run that "run" has set. For the activity,
    // scanning 1 of 3 after 0 of 3 reports, and so does sampling with the same 1 of 3.
    const std::vector<Assignment<AppModel, F>> cases = {
        {"tool error", [](AppModel& m) { m.setToolError("fehlt"); }, F::toolError, 1},
        {"same tool error", [](AppModel& m) { m.setToolError("fehlt"); }, F::toolError, 0},
        {"folder", [](AppModel& m) { m.setRootURL(fs::path("/Filme")); }, F::rootURL, 1},
        {"same folder", [](AppModel& m) { m.setRootURL(fs::path("/Filme")); }, F::rootURL, 0},
        {"selection", [](AppModel& m) { m.setSelection({FileID("/Filme/a.mkv")}); }, F::selection, 1},
        {"same selection", [](AppModel& m) { m.setSelection({FileID("/Filme/a.mkv")}); }, F::selection, 0},
        {"sort order",
         [](AppModel& m) {
             m.setSortOrder({{TableSortComparator::Key::sizeValue, false}});
         },
         F::sortOrder, 1},
        {"same sort order",
         [](AppModel& m) {
             // A new list with equal contents, built separately from the one in the row before:
             // the silence expected here comes from comparing values, not from meeting the same
             // object again.
             m.setSortOrder({{TableSortComparator::Key::sizeValue, false}});
         },
         F::sortOrder, 0},
        {"expanded", [](AppModel& m) { m.setExpandedFolders({FolderID("/Filme/A")}); }, F::expandedFolders, 1},
        {"same expanded", [](AppModel& m) { m.setExpandedFolders({FolderID("/Filme/A")}); }, F::expandedFolders, 0},
        {"toggled closed", [](AppModel& m) { m.toggleFolder(FolderID("/Filme/A")); }, F::expandedFolders, 1},
        {"toggled open", [](AppModel& m) { m.toggleFolder(FolderID("/Filme/A")); }, F::expandedFolders, 1},
        {"activity", [](AppModel& m) { m.setActivity(Activity::scanning(0, 3)); }, F::activity, 1},
        {"same activity", [](AppModel& m) { m.setActivity(Activity::scanning(0, 3)); }, F::activity, 0},
        {"activity counts on", [](AppModel& m) { m.setActivity(Activity::scanning(1, 3)); }, F::activity, 1},
        {"other case, same counts", [](AppModel& m) { m.setActivity(Activity::sampling(1, 3)); }, F::activity,
         1},
        {"idle", [](AppModel& m) { m.setActivity(Activity::idle()); }, F::activity, 1},
        {"paused", [](AppModel& m) { m.setIsPaused(true); }, F::isPaused, 1},
        {"paused again", [](AppModel& m) { m.setIsPaused(true); }, F::isPaused, 0},
        {"message", [](AppModel& m) { m.setMessage("Hinweis"); }, F::message, 1},
        {"same message", [](AppModel& m) { m.setMessage("Hinweis"); }, F::message, 0},
        {"server error", [](AppModel& m) { m.setStatusServerError("belegt"); }, F::statusServerError, 1},
        {"same server error", [](AppModel& m) { m.setStatusServerError("belegt"); }, F::statusServerError, 0},
        // Types without equality notify every time.
        {"tools again", [](AppModel& m) { m.setTools(m.tools()); }, F::tools, 1},
        {"items", [&](AppModel& m) { m.setItems({item}); }, F::items, 1},
        {"same items", [&](AppModel& m) { m.setItems({item}); }, F::items, 1},
        {"detail", [&](AppModel& m) { m.setDetailItem(item); }, F::detailItem, 1},
        {"same detail", [&](AppModel& m) { m.setDetailItem(item); }, F::detailItem, 1},
        {"run", [](AppModel& m) { m.setRun(RunStats{}); }, F::run, 1},
        {"same run", [](AppModel& m) { m.setRun(m.run()); }, F::run, 1},
        {"run counter in place", [](AppModel& m) { m.updateRun([](RunStats& r) { ++r.failed; }); }, F::run,
         1},
        {"storage", [](AppModel& m) { m.setStorage(StorageLocation{}); }, F::storage, 1},
        {"same storage", [](AppModel& m) { m.setStorage(m.storage()); }, F::storage, 1},
        // Settings: equal assignment is nothing, an in-place change notifies even when nothing differs.
        {"same settings", [](AppModel& m) { m.setSettings(m.settings()); }, F::settings, 0},
        {"settings in place, unchanged", [](AppModel& m) { m.updateSettings([](ConversionSettings&) {}); },
         F::settings, 1},
    };
    expectChangeSets(*model, cases);
}

TEST(ChangeTrackingTest, SubscribersMayLeaveWhileBeingNotified) {
    FileItem item("/Filme/a.mkv", "/Filme");
    int first = 0;
    int second = 0;
    // Declared ahead of the first subscription because that one's callback refers to it. It is
    // still empty then and gets its subscription further down, which makes the second subscriber
    // the later one in line.
    Subscription secondSubscription;
    Subscription firstSubscription = item.subscribe([&](FileItem::Field) {
        ++first;
        // Runs while the notification is still being handed round, with the second subscriber yet
        // to come. On later notifications the handle is already empty and the reset has nothing
        // left to do.
        secondSubscription.reset();
    });
    secondSubscription = item.subscribe([&](FileItem::Field) { ++second; });
    item.setFps(1);
    // Another value than before, since an equal rate would notify nobody. The first subscriber
    // therefore reaches 2, while the second stays at 0 from the very first notification on.
    item.setFps(2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    firstSubscription.reset();
    // After its own handle is reset the first subscriber hears nothing more, so its count stays at
    // 2 although the rate has changed again.
    item.setFps(3);
    EXPECT_EQ(first, 2);
}

} // namespace
