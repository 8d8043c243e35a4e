/*
 * Turns inclusion flags and probe results into a checkbox's state, whether it can be clicked and
 * the value a click sets.
 */
#include "ui/table/IncludeContent.h"

IncludeContent IncludeContent::ofFile(const FileItem& file, bool busy) {
    IncludeContent content;
    content.state = file.included() ? State::on : State::off;
    content.enabled = file.info() != nullptr && !busy;
    content.valueOnClick = !file.included();
    return content;
}

IncludeContent IncludeContent::ofFolder(const std::vector<FileItemPtr>& files, bool busy) {
    IncludeContent content;
    int sources = 0;
    int included = 0;
    for (const auto& file : files) {
        if (!file->info()) {
            continue;
        }
        ++sources;
        included += file->included() ? 1 : 0;
    }
    // Testing for zero first makes a folder without probed files off, not on; with 2 of 3 included
    // it is mixed.
    content.state = included == 0 ? State::off : included == sources ? State::on : State::mixed;
    content.enabled = sources > 0 && !busy;
    content.valueOnClick = content.state != State::on;
    return content;
}
