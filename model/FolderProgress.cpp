/*
 * Sums up a folder's files in one pass, weighting each by its duration so that a long file moves
 * the fraction more than a short one. A finished 60 s file and a half-encoded 30 s file give (60 +
 * 15) / 90, about 0.83.
 */
#include "model/FolderProgress.h"

#include <cmath>

FolderProgress::FolderProgress(const std::vector<FileItemPtr>& items) {
    double totalWeight = 0;
    double doneWeight = 0;
    for (const auto& item : items) {
        if (!item->included() || !item->info()) {
            continue;
        }
        ++count;
        // Short files still count: a weight of at least one second.
        const double weight = std::fmax(item->durationValue(), 1.0);
        totalWeight += weight;
        const JobStatus& status = item->status();
        switch (status.kind()) {
        case JobStatus::Kind::analyzing:
            // The search's fraction is not encode progress, so it adds no weight.
            isWorking = true;
            break;
        case JobStatus::Kind::running:
            doneWeight += status.fraction() * weight;
            isWorking = true;
            break;
        case JobStatus::Kind::done:
        case JobStatus::Kind::noSavings:
        case JobStatus::Kind::failed:
            ++processed;
            doneWeight += weight;
            break;
        case JobStatus::Kind::idle:
            break;
        case JobStatus::Kind::queued:
            isActive = true;
            break;
        case JobStatus::Kind::uploading:
            // Just short of the full weight until the copy has ended.
            doneWeight += 0.99 * weight;
            isWorking = true;
            break;
        }
    }
    isActive = isActive || isWorking;
    fraction = totalWeight > 0 ? std::fmin(doneWeight / totalWeight, 1.0) : 0.0;
    if (!std::isfinite(fraction)) {
        fraction = 0;
    }
}
