#pragma once

#include "model/AppModel.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The file table's context menu for a set of row ids: the selected rows when the menu is opened on
// one of them, else the row under the pointer, else none.
namespace TableMenu {

enum class Action {
    details,
    reveal,
    include,
    exclude,
    includeAll,
    excludeAll,
    expandAll,
    collapseAll,
    sample,
    separator,
};

struct Entry {
    Action action;
    std::string text; // empty for a separator
    bool enabled = true;
};

using RowIDs = std::set<RowID>;
// Shows files in the file manager, all in one call.
using Reveal = std::function<void(const std::vector<std::filesystem::path>&)>;

std::vector<Entry> entries(const AppModel& model, const RowIDs& rows);
void run(AppModel& model, Action action, const RowIDs& rows, const Reveal& reveal);

// The file of a one-row set, or null: what "Details" and the double-click open.
FileItemPtr detailsTarget(const AppModel& model, const RowIDs& rows);
// With exactly one row: the sheet of that file, or none for a folder row.
void showDetails(AppModel& model, const RowIDs& rows);
// The double-click: opens or closes one folder row, else opens the sheet of one file.
void primaryAction(AppModel& model, const RowIDs& rows);
// The current locations of the files of the rows, in the model's order of files.
std::vector<std::filesystem::path> revealedFiles(const AppModel& model, const RowIDs& rows);

} // namespace TableMenu
