#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QTimer>

#include <bitset>
#include <filesystem>
#include <set>
#include <vector>

// What changed in the model since the views were last updated.
struct ModelChanges {
    std::bitset<32> fields;     // AppModel::Field values
    std::bitset<32> fileParts;  // FileItem::Field values changed in any record
    std::set<std::filesystem::path> files; // ids of the records that changed

    bool has(AppModel::Field field) const { return fields.test(static_cast<std::size_t>(field)); }
    bool hasFilePart(FileItem::Field part) const { return fileParts.test(static_cast<std::size_t>(part)); }
    bool any() const { return fields.any() || fileParts.any(); }
    // Everything: the first drawing of a view.
    static ModelChanges all();
};

// The one place where the views hear of model changes. It gathers the model's notifications and
// hands them on as at most one `changed` per turn of the event loop, however many values a step of
// the model changed, so that a progress tick of many files or a re-plan of a whole folder costs one
// update of each view. Main thread only.
class ModelObserver final : public QObject {
    Q_OBJECT
public:
    explicit ModelObserver(AppModel& model, QObject* parent = nullptr);

    AppModel& model() const { return model_; }
    // Updates delivered so far (for measurements).
    std::size_t updates() const { return updates_; }

Q_SIGNALS:
    void changed(const ModelChanges& changes);

private:
    void modelChanged(AppModel::Field field);
    void fileChanged(const std::filesystem::path& id, FileItem::Field part);
    void watchItems();
    void schedule();
    void deliver();

    AppModel& model_;
    Subscription modelSubscription_;
    std::vector<Subscription> itemSubscriptions_;
    ModelChanges pending_;
    QTimer timer_;
    std::size_t updates_ = 0;
};
