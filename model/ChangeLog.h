#pragma once

#include "model/ChangeSet.h"
#include "model/ChangeSignal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class MainQueue;
}
struct MediaInfo;

// Gathers the changes of one step on the main thread and hands them to the subscribers once, as one
// change set, in a task of its own that the first change of the step posts. Reading the model always
// gives the new values at once; only the notifications wait. Main thread only.
class ChangeLog {
public:
    using Callback = std::function<void(const ChangeSet&)>;

    explicit ChangeLog(platform::MainQueue& queue);
    ~ChangeLog();
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    [[nodiscard]] Subscription subscribe(Callback callback) { return subscribers_.subscribe(std::move(callback)); }

    void fieldChanged(ModelField field);
    void fileChanged(const FileID& id, FilePart part);
    // Adds what the table's rows did; a non-empty change marks the rows changed.
    void rowsChanged(const RowChanges& rows);

    // Some file changed a value that its table row shows since the table last took them in.
    bool rowValuesChanged() const { return rowValuesChanged_; }
    void rowValuesTaken() { rowValuesChanged_ = false; }
    // Runs before each delivery: the table catches up so that the change set tells its rows.
    void setBeforeDelivery(std::function<void()> prepare) { beforeDelivery_ = std::move(prepare); }
    // Told at once of every status change of a record; answers whether the change only moved the
    // progress of a file that stays at work.
    void setStatusWatch(std::function<bool(const FileID&)> watch) { statusWatch_ = std::move(watch); }
    // Told at once when a record's probe result is replaced, with the one before and the new one
    // (null for none): what is counted over the results follows without a pass over the files.
    using InfoWatch = std::function<void(const MediaInfo* before, const MediaInfo* after)>;
    void setInfoWatch(InfoWatch watch) { infoWatch_ = std::move(watch); }
    void infoReplaced(const MediaInfo* before, const MediaInfo* after) {
        if (infoWatch_) {
            infoWatch_(before, after);
        }
    }

    // Counts every change, delivered or not: what is derived from the model and kept can tell by it
    // whether it is still current.
    std::uint64_t version() const { return version_; }
    // Counts every change but progress reports (a file's fps, a status change of a file that stays
    // at work): what is derived from the files' values other than their progress can tell by it.
    std::uint64_t valueVersion() const { return valueVersion_; }

    // What has been gathered and not yet delivered.
    const ChangeSet& pending() const { return pending_; }
    // Hands the gathered changes to the subscribers now; nothing when nothing changed. Changes made by
    // a subscriber meanwhile are gathered for the next delivery.
    void deliver();

private:
    void schedule();

    platform::MainQueue& queue_;
    ChangeSet pending_;
    bool scheduled_ = false;
    bool rowValuesChanged_ = false;
    std::function<void()> beforeDelivery_;
    std::function<bool(const FileID&)> statusWatch_;
    InfoWatch infoWatch_;
    std::uint64_t version_ = 0;
    std::uint64_t valueVersion_ = 0;
    // The entry of the file changed last: a re-plan changes two parts of each file in a row.
    std::optional<std::size_t> last_;
    ChangeSignal<const ChangeSet&> subscribers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
