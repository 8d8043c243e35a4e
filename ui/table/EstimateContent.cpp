/*
 * Turns file records into the texts and tones of the size cells, for one file or summed over a
 * folder, and leaves a content marked empty where there is nothing to compare.
 */
#include "ui/table/EstimateContent.h"

#include "display/Fmt.h"

std::string sizeBeforeText(std::int64_t bytes) {
    return bytes == 0 ? std::string() : Fmt::bytes(bytes);
}

EstimateContent EstimateContent::of(const FileItem& file) {
    EstimateContent content;
    const auto& estimate = file.estimate();
    const auto& info = file.info();
    // An excluded file shows an estimate only once it is finished. Without an estimate or the
    // analysed info there is no pair of sizes to compare.
    if (!estimate || !info || (!file.included() && !file.isFinished())) {
        return content;
    }
    const double fileSize = static_cast<double>(info->fileSize);
    // The guard avoids dividing by a size of 0. Going from 1000 to 650 bytes saves 0.35, which is
    // above the 0.3 below and turns the change green.
    const double saving = info->fileSize >= 1 ? 1.0 - estimate->total() / fileSize : 0.0;
    content.empty = false;
    content.sampling = file.isSampling();
    content.size = Fmt::bytes(estimate->total());
    content.measuredDot = estimate->kind == SizeEstimate::Kind::measured;
    if (file.plan() && file.plan()->isNoop) {
        content.change = "nichts zu tun";
        content.changeTone = Tone::secondary;
    } else {
        content.change = Fmt::change(fileSize, estimate->total());
        content.changeTone = saving > 0.3 ? Tone::green : Tone::secondary;
    }
    return content;
}

FolderEstimateContent FolderEstimateContent::of(const std::vector<FileItemPtr>& files, double estimateValue) {
    FolderEstimateContent content;
    double before = 0;
    for (const auto& file : files) {
        // A file analysed but not yet planned (during a scan) has no size after to compare with.
        if (file->included() && file->info() && file->estimate()) {
            before += static_cast<double>(file->sizeValue());
        }
    }
    // No file counted, or only files of size 0: a change against 0 would have no meaning, so the
    // cell stays empty.
    if (!(before > 0)) {
        return content;
    }
    content.empty = false;
    content.size = Fmt::bytes(estimateValue);
    content.change = Fmt::change(before, estimateValue);
    return content;
}
