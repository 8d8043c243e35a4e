/*
 * Puts a model into the state of a half-finished conversion run. stage() sets demonstration
 * settings and a storage location, gives the files invented sizes and has the model recompute;
 * then it marks the actionable files by position as done, running, analysing or queued. The
 * figures come from hashes of the file names and from the estimates, so equal names and estimates
 * give equal figures. Selection, weights and result sizes are read after the recompute.
 */
#include "ui/demo/DemoRun.h"

#include "engine/media/ConversionOptions.h"
#include "engine/publish/StorageLocation.h"
#include "model/AppModel.h"

#include <unicode/utf8.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace DemoRun {

namespace {

constexpr int kDoneFiles = 8;
// A zero-based position in the sorted actionable files. Positions 0 to 7 are done, so 8 and 9 are
// the next two, and kFewestFiles has to stay above the highest position used.
constexpr std::size_t kRunningFile = 8;
constexpr std::size_t kAnalysingFile = 9;
constexpr std::size_t kFewestFiles = 10;
constexpr double kRunningFraction = 0.64;
constexpr double kRunningFps = 71.0;
constexpr double kAnalysingFraction = 0.55;
constexpr int kDemoJobs = 2;
constexpr VideoCodecChoice kDemoCodec = VideoCodecChoice::av1SVT;

int codePointHash(std::string_view name, int factor) {
    int hash = 0;
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    while (at < length) {
        UChar32 c = 0;
        // U8_NEXT moves `at` past the bytes it reads and yields a negative value for malformed
        // input. With factor 31, "ab" goes from 97 to 97 * 31 + 98 = 3105, which leaves 105.
        U8_NEXT(name.data(), at, length, c);
        if (c < 0) {
            c = 0xFFFD;
        }
        hash = static_cast<int>((static_cast<std::int64_t>(hash) * factor + c) % 1000);
    }
    return hash;
}

// Truncated toward zero, when that is a signed 64-bit number.
std::optional<std::int64_t> truncated(double value) {
    // Casting a double outside the int64 range is undefined, so the bounds stay a little inside
    // 2^63, about 9.22e18.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

ConversionSettings demoSettings(ConversionSettings settings) {
    settings.codec = kDemoCodec;
    settings.quality = QualityLevel::high;
    settings.audioLanguages = {"deu", "eng"};
    settings.outputMode = OutputMode::separateFolder;
    settings.parallelJobs = kDemoJobs;
    return settings;
}

StorageLocation demoStorage(const std::optional<StorageLocation>& current) {
    StorageLocation storage;
    storage.kind = StorageLocation::Kind::network("SMB");
    storage.volumeName = current ? current->volumeName : "Medien";
    storage.remoteURL = std::nullopt;
    storage.hasRecycleBin = true;
    return storage;
}

void applyDemoSizes(AppModel& model) {
    for (const FileItemPtr& item : model.items()) {
        if (!item->info()) {
            continue;
        }
        if (auto size = demoSize(item->name(), item->info()->duration)) {
            // Changes a copy and hands it back through the model, so the other fields of the
            // record keep their values.
            MediaInfo info = *item->info();
            info.fileSize = *size;
            model.setFileInfo(item->id(), std::move(info));
        }
    }
}

double runWeight(const FileItem& item) {
    // A file without an estimate weighs 1, and so does one estimated below a second, which keeps
    // each weight positive.
    const double seconds = item.estimate() ? item.estimate()->encodeSeconds : 1.0;
    return std::fmax(seconds, 1.0); // fmax also turns NaN into 1
}

std::int64_t resultSize(const FileItem& item, std::int64_t size) {
    // A hash of 0 to 999 gives a factor from 0.88 to just under 1.12: for 747 it is 0.747 * 0.24 +
    // 0.88 = 1.05928. Without an estimate the base is half the original size.
    const double factor = resultHash(item.name()) / 1000.0 * 0.24 + 0.88;
    const double base = item.estimate() ? item.estimate()->total() : static_cast<double>(size) * 0.5;
    return truncated(factor * base).value_or(size);
}

// The top-level folder rows that hold any of these files.
std::set<FolderID> foldersHolding(const AppModel& model, const std::vector<FileID>& ids) {
    std::set<FolderID> folders;
    for (const TableNode& row : model.tableNodes()) {
        const FolderID* folder = row.id.folder();
        if (folder == nullptr) {
            continue;
        }
        for (const FileItemPtr& file : row.folderItems) {
            if (std::find(ids.begin(), ids.end(), file->id()) != ids.end()) {
                folders.insert(*folder);
                break;
            }
        }
    }
    return folders;
}

} // namespace

int sizeHash(std::string_view name) {
    return codePointHash(name, 31);
}

int resultHash(std::string_view name) {
    return codePointHash(name, 17);
}

std::optional<std::int64_t> demoSize(std::string_view name, double duration) {
    const double q = sizeHash(name) / 1000.0;
    // For "ab" q is 0.105 and the rate 7,610,000 bit/s, so 60 seconds give 60 * 7,610,000 / 8 =
    // 57,075,000 bytes.
    const double rate = q * 2'000'000 + 7'400'000;
    return truncated(duration * rate * 0.125);
}

bool stage(AppModel& model) {
    model.setSettings(demoSettings(model.settings()));
    model.setStorage(demoStorage(model.storage()));
    applyDemoSizes(model);
    model.recompute();

    std::vector<FileItemPtr> actionable;
    for (const FileItemPtr& item : model.sortedItems()) {
        if (item->isActionable()) {
            actionable.push_back(item);
        }
    }
    if (actionable.size() < kFewestFiles) {
        return false;
    }

    RunStats run;
    run.total = static_cast<int>(actionable.size());
    for (const FileItemPtr& item : actionable) {
        run.order.push_back(item->id());
        // Each file starts as queued; the first ten are overwritten below and the rest stay
        // waiting.
        model.setFileStatus(item->id(), JobStatus::queued());
        run.weights[item->id()] = runWeight(*item);
    }
    for (int i = 0; i < kDoneFiles; ++i) {
        const FileItem& item = *actionable[static_cast<std::size_t>(i)];
        const std::int64_t size = item.info()->fileSize;
        const std::int64_t after = resultSize(item, size);
        model.setFileStatus(item.id(), JobStatus::done(size, after));
        run.doneWeight += run.weights[item.id()];
        run.finishedOrder.push_back(item.id());
        run.converted += 1;
        run.bytesBefore += size;
        run.bytesAfter += after;
    }
    model.setFileStatus(actionable[kRunningFile]->id(), JobStatus::running(kRunningFraction));
    model.setFileFps(actionable[kRunningFile]->id(), kRunningFps);
    model.setFileStatus(actionable[kAnalysingFile]->id(), JobStatus::analyzing(kAnalysingFraction));

    // Started as long ago as the work shown as done would have taken.
    const double worked = run.doneWeight + kRunningFraction * run.weights[actionable[kRunningFile]->id()];
    const double elapsed = worked / parallelGain(kDemoCodec, kDemoJobs);
    run.started = model.now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    std::chrono::duration<double>(elapsed));
    // `run` is moved away here, so whatever reads its weights has to come before.
    model.setRun(std::move(run));
    model.setActivity(AppModel::Activity::converting());

    model.setExpandedFolders(foldersHolding(model, {actionable[0]->id(), actionable[kRunningFile]->id()}));
    return true;
}

} // namespace DemoRun
