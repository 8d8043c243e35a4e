// The file table of a folder of 10 000 analysed files in 300 folders, drawn off screen: building its
// item model, sorting by each column, opening every folder, and the cost of one progress tick of four
// running files on the UI thread with the cells it repaints.
#include "bench/HeadlessServices.h"
#include "bench/WindowBenchmarks.h"
#include "model/AppModel.h"
#include "platform/SettingsStore.h"
#include "ui/shell/ModelObserver.h"
#include "ui/shell/QtMainQueue.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/FileTableView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The files are dealt out by remainder, so the first 100 folders get 34 files and the other 200
// get 33. ProgressTick needs at least four in the first one.
constexpr int fileCount = 10'000;
constexpr int folderCount = 300;

MediaInfo film(int i) {
    MediaInfo info;
    info.url = fs::path("/Filme") / ("Serie " + std::to_string(i % folderCount)) /
               ("Folge " + std::to_string(i) + ".mkv");
    info.fileSize = 1'500'000'000 + (i * 7919) % 1'000'000'000;
    // The factor scatters the lengths, so that sorting by them gives another order than the file
    // number: film 19 lasts 2700 + 589 seconds, film 20 only 2700 + 20.
    info.duration = 2700 + (i * 31) % 600;
    info.formatName = "matroska,webm";
    VideoStreamInfo video;
    video.codec = i % 3 == 0 ? "hevc" : "h264";
    video.width = 1920;
    video.height = 1080;
    video.fps = 25;
    info.video = video;
    for (const char* language : {"deu", "eng"}) {
        AudioStreamInfo audio;
        audio.index = static_cast<int>(info.audio.size()) + 1;
        audio.codec = "ac3";
        audio.channels = 6;
        audio.language = language;
        audio.bitrate = 448000;
        info.audio.push_back(audio);
    }
    return info;
}

// Handling one event can post further ones, such as a repaint after a layout change. Several
// rounds let these follow-ups run too, and in the timed loops they count towards the measured
// time.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// One model of the folder with the table shown on it, for all benchmarks of this program.
struct Table {
    // The members are destroyed from the bottom up: the view goes before the observer and the
    // model it refers to, and the queue and store go last.
    QtMainQueue queue;
    platform::MemorySettingsStore store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ModelObserver> observer;
    std::unique_ptr<FileTableView> view;

    Table() {
        model = std::make_unique<AppModel>(headlessServices(queue, platform::SystemClock::shared(), store));
        while (!model->tools()) {
            QCoreApplication::processEvents();
        }
        model->setRootURL(fs::path("/Filme"));
        std::vector<MutableFileItemPtr> items;
        for (int i = 0; i < fileCount; ++i) {
            auto item = std::make_shared<FileItem>(film(i).url, "/Filme");
            item->setInfo(film(i));
            items.push_back(item);
        }
        model->setItems(items);
        model->recompute();
        observer = std::make_unique<ModelObserver>(*model);
        view = std::make_unique<FileTableView>(*model, *observer, [](const std::vector<fs::path>&) {});
        view->resize(1440, 900);
        view->show();
        settle();
    }

    // Made once and never taken down: its widgets must not outlive the application object, which
    // ends with main.
    static Table& shared() {
        static Table* table = new Table;
        return *table;
    }
};

void BuildItemModel(benchmark::State& state) {
    Table& table = Table::shared();
    for (auto _ : state) {
        // A second item model beside the one in the view, built and destroyed in each iteration;
        // both are timed.
        FileTableModel rows(*table.model, *table.observer);
        benchmark::DoNotOptimize(rows.rowCount());
    }
}

void SortByColumn(benchmark::State& state) {
    Table& table = Table::shared();
    const auto key = static_cast<TableSortComparator::Key>(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        // The direction flips each time, so that every iteration has rows to reorder. The name as
        // second key settles ties, for example between films 1 and 601, which have the same
        // length.
        table.model->setSortOrder({{key, ascending}, {TableSortComparator::Key::sortName, true}});
        settle();
        ascending = !ascending;
    }
    table.model->setSortOrder({TableSortComparator{}});
    settle();
}

void ExpandAll(benchmark::State& state) {
    Table& table = Table::shared();
    std::set<FolderID> all;
    for (const auto& node : table.model->tableNodes()) {
        // Only nodes that stand for a folder have an id to expand; others are passed over.
        if (const FolderID* folder = node.id.folder()) {
            all.insert(*folder);
        }
    }
    for (auto _ : state) {
        table.model->setExpandedFolders(all);
        settle();
        // Collapsing is not timed, but it is necessary: otherwise the next iteration would expand
        // folders that are already open.
        state.PauseTiming();
        table.model->setExpandedFolders({});
        settle();
        state.ResumeTiming();
    }
}

// Four files run and report their progress; the table tells its view of the changed cells and the
// view repaints them, as it would every 100 ms of a run.
void ProgressTick(benchmark::State& state) {
    Table& table = Table::shared();
    // A copy, so that it stays usable if the calls below make the model rebuild its nodes.
    const TableNode first = table.model->tableNodes().front();
    // The running files must lie in an open folder, since rows in a collapsed one would not be
    // painted.
    table.model->setExpandedFolders({*first.id.folder()});
    table.model->setActivity(AppModel::Activity::converting());
    settle();
    std::vector<FileID> running;
    for (std::size_t i = 0; i < 4; ++i) {
        running.push_back(*(*first.children)[i].id.file());
    }
    // Both counters have been running since the table was built, so only the difference to these
    // values belongs to the loop.
    const std::size_t paintsBefore = table.view->delegate().paints();
    const std::size_t cellsBefore = table.view->tableModel().cellsChanged();
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (const auto& id : running) {
            // Progress and speed both differ from the previous tick, so there is something new to
            // show each time: tick 250 gives 0.25 and 47 frames per second, tick 251 gives 0.251
            // and 48.
            table.model->setFileStatus(id, JobStatus::running((tick % 1000) / 1000.0));
            table.model->setFileFps(id, 40 + tick % 9);
        }
        // Once for all four files, so that their changes can be repainted together.
        settle();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["cellsChanged"] =
        static_cast<double>(table.view->tableModel().cellsChanged() - cellsBefore) / iterations;
    state.counters["cellsPainted"] = static_cast<double>(table.view->delegate().paints() - paintsBefore) / iterations;
    table.model->setActivity(AppModel::Activity::idle());
    table.model->setExpandedFolders({});
    settle();
}

} // namespace

BENCHMARK(BuildItemModel)->Unit(benchmark::kMillisecond);
// Runs once for each key from 0 to 3, which SortByColumn casts to the enumeration unchecked; the
// range must therefore stay within its values.
BENCHMARK(SortByColumn)
    ->ArgName("key")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandAll)->Unit(benchmark::kMillisecond);
BENCHMARK(ProgressTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
