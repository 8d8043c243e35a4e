#pragma once

#include "model/AppModel.h"
#include "model/ChangeSet.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstddef>

// What changed in the model since the views were last updated: the model's change sets of that
// time, merged.
struct ModelChanges {
    ChangeSet set;
    FileParts fileParts; // the parts changed in any record

    bool has(ModelField field) const { return set.fields.has(field); }
    bool hasFilePart(FilePart part) const { return fileParts.has(part); }
    bool any() const { return !set.empty(); }
    void merge(const ChangeSet& changes);
};

// The one place where the views hear of model changes. It gathers the model's change sets and hands
// them on as at most one `changed` per turn of the event loop, however many steps of the model fell
// into it, so that a burst of progress reports from several jobs costs one update of each view.
// While a scan runs, probe results arrive by the hundred a second: then the views are updated at most
// every `scanInterval` (100 ms), and the end of the scan reaches them within that time. An update
// that carries only the scan's progress waits, besides, until one in 500 of the folder's files has
// been analysed since the last one, or ten intervals have passed: a slow share then costs the views
// about as much as a fast disk, however long it takes. Main thread only.
class ModelObserver final : public QObject {
    Q_OBJECT
public:
    explicit ModelObserver(AppModel& model, QObject* parent = nullptr);

    // Tests that turn the event loop by hand set 0: every step reaches the views at the next turn.
    void setScanInterval(int milliseconds) { scanInterval_ = milliseconds; }

    AppModel& model() const { return model_; }
    // Updates delivered so far (for measurements).
    std::size_t updates() const { return updates_; }

    // How long the next update waits (ms) during a scan whose last update is `sinceLast` ms ago and
    // showed it; `newResults` files analysed since, of `total`; `progressOnly`: nothing but the scan's
    // progress and results changed.
    static int scanDelay(int interval, qint64 sinceLast, int newResults, int total, bool progressOnly);

Q_SIGNALS:
    void changed(const ModelChanges& changes);

private:
    void deliver();
    void schedule();

    AppModel& model_;
    Subscription subscription_;
    ModelChanges pending_;
    QTimer timer_;
    QElapsedTimer sinceDelivery_;
    int scanInterval_ = 100; // ms
    bool scanShown_ = false; // the last update showed a running scan
    int doneShown_ = 0;      // the files analysed that it showed
    std::size_t updates_ = 0;
};
