/*
 * Changes gather in one pending set, and the first of them posts a task that hands the set over.
 * The version counters and the row flag move at once, ahead of the delivery.
 */
#include "model/ChangeLog.h"

#include "platform/MainQueue.h"

ChangeLog::ChangeLog(platform::MainQueue& queue) : queue_(queue) {}

ChangeLog::~ChangeLog() = default;

void ChangeLog::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    // The task may run after the log is gone; the weak pointer tells it so before `this` is
    // touched.
    queue_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) {
            deliver();
        }
    });
}

void ChangeLog::fieldChanged(ModelField field) {
    ++version_;
    ++valueVersion_;
    pending_.fields.add(field);
    schedule();
}

void ChangeLog::fileChanged(const FileID& id, FilePart part) {
    ++version_;
    // Entries are only appended until a delivery, so the remembered index stays right and a
    // repeated file skips the hash lookup.
    if (!last_ || !(pending_.files.idAt(*last_) == id)) {
        last_ = pending_.files.indexOf(id);
    }
    pending_.files.partsAt(*last_).add(part);
    if (kRowParts.has(part)) {
        rowValuesChanged_ = true;
    }
    bool progressOnly = part == FilePart::fps;
    if (part == FilePart::status && statusWatch_) {
        progressOnly = statusWatch_(id);
    }
    if (!progressOnly) {
        ++valueVersion_;
    }
    schedule();
}

void ChangeLog::rowsChanged(const RowChanges& rows) {
    if (rows.empty()) {
        return;
    }
    ++version_;
    if (pending_.rows.reset) {
        return;
    }
    pending_.rowsChanged = true;
    if (rows.reset) {
        pending_.rows.steps.clear();
        pending_.rows.reset = true;
    } else {
        pending_.rows.steps.insert(pending_.rows.steps.end(), rows.steps.begin(), rows.steps.end());
    }
    schedule();
}

void ChangeLog::deliver() {
    // Runs before scheduled_ is cleared, so within a posted task its changes join this delivery
    // and post no second one.
    if (beforeDelivery_) {
        beforeDelivery_();
    }
    scheduled_ = false;
    last_.reset();
    if (pending_.empty()) {
        return;
    }
    const ChangeSet changes = std::exchange(pending_, ChangeSet{});
    subscribers_.notify(changes);
}
