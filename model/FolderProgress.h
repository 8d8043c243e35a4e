#pragma once

#include "model/FileItem.h"

#include <vector>

// The progress of one folder's files during a conversion run.
struct FolderProgress {
    int count = 0;          // included files with a probe result
    int processed = 0;      // of those, done, without savings or failed
    double fraction = 0;    // duration-weighted progress of those files, 0 to 1
    bool isActive = false;  // one of them is queued, analysing, running or uploading
    bool isWorking = false; // one of them is analysing, running or uploading

    FolderProgress() = default;
    explicit FolderProgress(const std::vector<FileItemPtr>& items);

    bool isDone() const { return processed == count && count > 0 && !isActive; }
};
