/*
 * Collects notifications from the model and its records in pending_ and emits them together from a
 * single-shot timer of 0 ms, which fires when control is back in the event loop. The first
 * notification starts the timer and later ones only add to the batch.
 */
#include "ui/ModelObserver.h"

ModelChanges ModelChanges::all() {
    ModelChanges changes;
    changes.fields.set();
    changes.fileParts.set();
    return changes;
}

ModelObserver::ModelObserver(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ModelObserver::deliver);
    modelSubscription_ = model_.subscribe([this](AppModel::Field field) { modelChanged(field); });
    watchItems();
}

void ModelObserver::modelChanged(AppModel::Field field) {
    if (field == AppModel::Field::items) {
        watchItems();
    }
    pending_.fields.set(static_cast<std::size_t>(field));
    schedule();
}

void ModelObserver::fileChanged(const std::filesystem::path& id, FileItem::Field part) {
    pending_.fileParts.set(static_cast<std::size_t>(part));
    pending_.files.insert(id);
    schedule();
}

void ModelObserver::watchItems() {
    // Records that left the list must not report any longer, and those that stayed would otherwise
    // report twice.
    itemSubscriptions_.clear();
    itemSubscriptions_.reserve(model_.items().size());
    for (const FileItemPtr& item : model_.items()) {
        const FileItem* record = item.get();
        itemSubscriptions_.push_back(
            item->subscribe([this, record](FileItem::Field part) { fileChanged(record->id(), part); }));
    }
}

void ModelObserver::schedule() {
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void ModelObserver::deliver() {
    ModelChanges changes = std::move(pending_);
    // Moving a bitset only copies it, so the batch is cleared explicitly. This comes before the
    // signal, so that changes made by a slot go into the next batch.
    pending_ = {};
    if (!changes.any()) {
        return;
    }
    ++updates_;
    Q_EMIT changed(changes);
}
