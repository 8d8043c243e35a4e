#include "ui/shell/ModelObserver.h"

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
        if (!timer_.isActive()) {
            timer_.start();
        }
    });
}

void ModelObserver::deliver() {
    ModelChanges changes = std::move(pending_);
    pending_ = {};
    if (!changes.any()) {
        return;
    }
    ++updates_;
    Q_EMIT changed(changes);
}
