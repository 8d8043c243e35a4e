// The window during a conversion run of a large folder: four jobs report progress many times a
// second. Measures the main thread's CPU share and how often the window is redrawn, which must stay
// below one redraw per display frame (60 per second).
#include "bench/BenchMedia.h"
#include "bench/HeadlessServices.h"
#include "bench/WindowBenchmarks.h"
#include "model/AppModel.h"
#include "platform/SettingsStore.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/window/MainWindow.h"
#include "ui/shell/ModelObserver.h"
#include "ui/shell/QtMainQueue.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/FileTableView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Counts the window's redraws (frames) and the widgets painted in them.
class PaintCounter final : public QObject {
public:
    // Installed on the application object, the filter sees the events of every object in the main
    // thread, so eventFilter has to pick out the window itself.
    explicit PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int frames = 0;
    int paints = 0;

protected:
    // Qt gathers pending widget updates into one UpdateRequest for the top-level window, so that
    // event counts a frame, while each Paint counts one widget. Returning false passes every event
    // on; true would swallow it and the window would stop drawing.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && object == window_) {
            ++frames;
        } else if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }

private:
    QWidget* window_;
};

// The order of the members matters: they are destroyed from the bottom up, so the window goes
// before the delegate, observer and model it was built on, and the queue and store go last.
struct RunningWindow {
    QtMainQueue queue;
    platform::MemorySettingsStore store;
    // No connection was opened under this name, so the object is disconnected and nothing reaches
    // a session bus.
    DesktopIntegration desktop{QDBusConnection(QStringLiteral("no bus"))};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ModelObserver> observer;
    AppDelegate delegate{[] {}};
    std::unique_ptr<MainWindow> window;
    std::vector<FileID> running;
    // An index into the model's items; 0 to 3 are taken by the four jobs from the start.
    std::size_t next = 4; // the next queued file

    explicit RunningWindow(int count) {
        AppServices services = headlessServices(queue, platform::SystemClock::shared(), store);
        services.desktop = &desktop;
        model = std::make_unique<AppModel>(std::move(services));
        while (!model->tools()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        model->setRootURL(std::filesystem::path("/Serien"));
        std::vector<MutableFileItemPtr> items = episodeItems(count);
        model->setItems(std::move(items));
        model->recompute();

        RunStats run;
        run.started = model->now();
        run.total = count;
        for (const FileItemPtr& item : model->items()) {
            run.order.push_back(item->id());
            // Every file weighs at least 1, also without an estimate: 0.4 s counts as 1, 90 s as
            // 90. The same weight is added to doneWeight when the file finishes.
            run.weights[item->id()] = std::fmax(1.0, item->estimate() ? item->estimate()->encodeSeconds : 1.0);
            model->setFileStatus(item->id(), JobStatus::queued());
        }
        model->setRun(run);
        model->setActivity(Activity::converting());
        for (int job = 0; job < 4; ++job) {
            running.push_back(model->items()[static_cast<std::size_t>(job)]->id());
        }

        // Created only now, so the observer's update count leaves out the thousands of status
        // changes above.
        observer = std::make_unique<ModelObserver>(*model);
        window = std::make_unique<MainWindow>(*observer, delegate, desktop, [] {});
        desktop.setProgressSource([this] { return model->runProgress(); });
        window->show();
        // Handling one event can post others, so several passes let showing and layout work run
        // before anything is measured.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

// Four jobs, each reporting ten times a second (ffmpeg's own rate is two) and finishing a file every
// second, for five seconds.
void BM_WindowDuringRun(benchmark::State& state) {
    // Built outside the timed loop. Five seconds at 40 reports finish about 20 files, which takes
    // `next` from 4 to about 24, so the folder must hold at least that many.
    RunningWindow w(static_cast<int>(state.range(0)));
    constexpr int reportsPerSecond = 40;
    constexpr int seconds = 5;
    for (auto _ : state) {
        PaintCounter counter(w.window.get());
        const std::size_t updatesBefore = w.observer->updates();
        const FileTableView* table = w.window->findChild<FileTableView*>();
        const std::size_t cellsPaintedBefore = table ? table->delegate().paints() : 0;
        const std::size_t cellsChangedBefore = table ? table->tableModel().cellsChanged() : 0;
        int tick = 0;
        QTimer reports;
        // One 25 ms timer serves all four jobs in turn: ticks 0 to 3 go to jobs 0 to 3, tick 4 to
        // job 0 again, which gives each job ten reports a second.
        reports.setInterval(1000 / reportsPerSecond);
        QObject::connect(&reports, &QTimer::timeout, [&] {
            const std::size_t job = static_cast<std::size_t>(tick % 4);
            const FileID id = w.running[job];
            const int report = tick / 4; // of this job
            // Tick 37, for example, is job 1 with report 9, so its file ends; reports 0 to 8
            // before it showed 0.0 to 0.8.
            if (report % 10 == 9) {
                // The job's file is done (one a second per job); the next queued file takes its place.
                const FileItemPtr item = w.model->item(id);
                w.model->setFileStatus(id, JobStatus::done(item->sizeValue(), item->sizeValue() / 2));
                w.model->updateRun([&](RunStats& run) {
                    ++run.converted;
                    run.bytesBefore += item->sizeValue();
                    run.bytesAfter += item->sizeValue() / 2;
                    run.doneWeight += run.weights[id];
                    run.finishedOrder.push_back(id);
                });
                // The new file stays queued until this job's next report, four ticks later, sets
                // it running at 0.0.
                w.running[job] = w.model->items()[w.next++]->id();
            } else {
                w.model->setFileStatus(id, JobStatus::running((report % 10) / 10.0));
                // A job's tick grows by 4 between reports, never a multiple of 7, so each report
                // brings a different rate: 40, 44, 41 for job 0.
                w.model->setFileFps(id, 40.0 + tick % 7);
            }
            if (tick % 10 == 0) {
                w.desktop.setBadge(fmt::format("{} %", tick / 10));
            }
            ++tick;
        });
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        // Started after both clocks are read; the reports and the repaints they cause then run on
        // this thread inside loop.exec(), so its CPU time covers both.
        reports.start();
        loop.exec();
        reports.stop();
        const double cpu = threadSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(wall);
        state.counters["cpu_share"] = cpu / wall;
        state.counters["redraws_per_s"] = counter.frames / wall;
        state.counters["widget_paints_per_s"] = counter.paints / wall;
        state.counters["view_updates_per_s"] = static_cast<double>(w.observer->updates() - updatesBefore) / wall;
        // Qt does not make up for missed timeouts, so a value well below 40 means the main thread
        // could not keep pace.
        state.counters["reports_per_s"] = tick / wall;
        // The main thread's work per progress report, the window's redraws included.
        state.counters["cpu_ms_per_report"] = tick > 0 ? 1000 * cpu / tick : 0;
        // The table's share of it: cells announced as changed and cells drawn again, per report.
        if (table && tick > 0) {
            // Without a table or a single tick, both cell counters are left out rather than shown
            // as zero.
            state.counters["cells_changed_per_report"] =
                static_cast<double>(table->tableModel().cellsChanged() - cellsChangedBefore) / tick;
            state.counters["cells_painted_per_report"] =
                static_cast<double>(table->delegate().paints() - cellsPaintedBefore) / tick;
        }
    }
}
// Manual time reports the measured wall time, without the set-up. A further iteration would go on
// with the files where this one stopped.
BENCHMARK(BM_WindowDuringRun)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
