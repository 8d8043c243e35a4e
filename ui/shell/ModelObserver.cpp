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
        if (!timer_.isActive() || !model_.activity().is(Activity::Kind::scanning)) {
            schedule(); // the end of a scan is shown at once
        }
    });
}

void ModelObserver::schedule() {
    int delay = 0;
    if (model_.activity().is(Activity::Kind::scanning) && scanShown_) {
        delay = static_cast<int>(std::max<qint64>(0, scanInterval_ - sinceDelivery_.elapsed()));
    }
    timer_.start(delay);
}

void ModelObserver::deliver() {
    ModelChanges changes = std::move(pending_);
    pending_ = {};
    if (!changes.any()) {
        return;
    }
    ++updates_;
    sinceDelivery_.start();
    scanShown_ = model_.activity().is(Activity::Kind::scanning);
    Q_EMIT changed(changes);
}
