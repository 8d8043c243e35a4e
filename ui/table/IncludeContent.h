#pragma once

#include "model/FileItem.h"

#include <vector>

// The inclusion checkbox of a row. A folder's box stands for its analysed files; files without a
// probe result take no part and keep their state.
struct IncludeContent {
    enum class State { off, mixed, on };

    State state = State::off;
    bool enabled = false;
    bool valueOnClick = true; // what a click sets: off from on, on from off and mixed

    static IncludeContent ofFile(const FileItem& file, bool busy);
    static IncludeContent ofFolder(const std::vector<FileItemPtr>& files, bool busy);
};
