/*
 * Model changes are merged into one pending set, and a single-shot timer decides when it goes out
 * as one signal. Outside a scan the timer waits 0 ms; during one, the delay depends on what the
 * last delivery showed and when.
 */
#include "ui/shell/ModelObserver.h"

#include <algorithm>

void ModelChanges::merge(const ChangeSet& changes) {
    set.fields |= changes.fields;
    set.rowsChanged = set.rowsChanged || changes.rowsChanged;
    for (const auto& [id, parts] : changes.files) {
        set.files[id] |= parts;
        fileParts |= parts;
    }
}

ModelObserver::ModelObserver(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ModelObserver::deliver);
    subscription_ = model_.subscribe([this](const ChangeSet& changes) {
        pending_.merge(changes);
        schedule(); // the end of a scan is shown at once
    });
}

// With an interval of 100, 30 ms since the last update and 2000 files, the threshold is 4: three
// new results of mere progress wait 970 ms, four wait 70. Once the time has passed, the clamp
// turns a negative delay into 0.
int ModelObserver::scanDelay(int interval, qint64 sinceLast, int newResults, int total, bool progressOnly) {
    const qint64 least = interval - sinceLast;
    qint64 delay = least;
    const qint64 most = 10 * qint64{interval};
    if (progressOnly && newResults < std::max(1, total / 500)) {
        delay = std::max(least, most - sinceLast);
    }
    return static_cast<int>(std::clamp<qint64>(delay, 0, most));
}

void ModelObserver::schedule() {
    const Activity& activity = model_.activity();
    int delay = 0;
    // The first update of a scan is not held back, as no delivery has shown the scan yet.
    if (activity.is(Activity::Kind::scanning) && scanShown_) {
        const bool progressOnly = pending_.set.onlyActivityAmongFields();
        delay = scanDelay(scanInterval_, sinceDelivery_.elapsed(), activity.done() - doneShown_,
                          activity.total(), progressOnly);
    }
    // A later change may only bring the update forward: a result that completes the step, a user's
    // action, the scan's end.
    if (!timer_.isActive() || delay < timer_.remainingTime()) {
        timer_.start(delay);
    }
}

void ModelObserver::deliver() {
    ModelChanges changes = std::move(pending_);
    // Emptied before the signal, so a change made by a receiver is gathered for the next delivery.
    pending_ = {};
    if (!changes.any()) {
        return;
    }
    ++updates_;
    // These marks are the base for the next delay and must be set before receivers can trigger new
    // changes.
    sinceDelivery_.start();
    scanShown_ = model_.activity().is(Activity::Kind::scanning);
    doneShown_ = model_.activity().done();
    Q_EMIT changed(changes);
}
