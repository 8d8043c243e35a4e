// The file table's rows, the run order, selections and open folders, read from the kept table.
#include "model/AppModel.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"

#include "model/ChangeLog.h"
#include "model/FileTable.h"

// Each read first brings the kept table up to date, so callers never see old rows. A stale table
// is rebuilt whole, which takes in changed values as well; otherwise only files with a changed row
// value are refreshed.
const FileTable& AppModel::table() const {
    RowChanges rows;
    if (tableStale_) {
        table_->rebuild(items_, rootURL_, sortOrder_, rows);
        tableStale_ = false;
    } else if (changes_->rowValuesChanged()) {
        // Every file changed in this step so far; those taken in already give the same values again.
        std::vector<const FileItem*> files;
        FileParts parts;
        for (const auto& [id, changed] : changes_->pending().files) {
            if (!changed.hasAny(kRowParts)) {
                continue;
            }
            // The log may still name files that have left the list; they have no row to refresh.
            if (auto it = itemIndex_.find(id); it != itemIndex_.end()) {
                files.push_back(items_[it->second].get());
                parts |= changed;
            }
        }
        table_->refresh(files, parts, rows);
    }
    // Clears the flag, so further reads do no work until another row value changes. The row
    // changes then go to the log for its next delivery.
    changes_->rowValuesTaken();
    changes_->rowsChanged(rows);
    return *table_;
}

FolderID AppModel::folderID(const std::string& folder) const {
    return FileTable::folderID(rootURL_, folder);
}

bool AppModel::hasSubfolders() const {
    return table().hasSubfolders();
}

const std::vector<TableNode>& AppModel::tableNodes() const {
    return table().nodes();
}

const std::vector<FileItemPtr>& AppModel::sortedItems() const {
    return table().sortedItems();
}

// Turns rows into files: a folder row stands for all the files the table lists under it. The set
// keeps a file once when both it and its folder are selected, and ids of files no longer listed
// drop out.
std::set<FileID> AppModel::fileIDs(const std::set<RowID>& rowIDs) const {
    std::set<FileID> result;
    for (const RowID& row : rowIDs) {
        if (const FileID* file = row.file()) {
            if (itemIndex_.contains(*file)) {
                result.insert(*file);
            }
        } else if (const auto* files = table().filesOf(*row.folder())) {
            for (const auto& item : *files) {
                result.insert(item->id());
            }
        }
    }
    return result;
}

// A file id that is no longer in the list also answers true.
bool AppModel::isFolder(const RowID& id) const {
    const FileID* file = id.file();
    return file == nullptr || !itemIndex_.contains(*file);
}

// The first id in the selection's order decides: if it is a folder, the answer is null even when
// files are selected too.
FileItemPtr AppModel::selectedItem() const {
    if (selection_.empty()) {
        return nullptr;
    }
    const FileID* first = selection_.begin()->file();
    return first == nullptr ? nullptr : item(*first);
}

void AppModel::toggleFolder(const FolderID& id) {
    // Erasing reports whether the folder was open; if it was not, it is opened instead.
    if (!expandedFolders_.erase(id)) {
        expandedFolders_.insert(id);
    }
    notify(Field::expandedFolders);
}

// The setter edits a copy and passes it to setExpandedFolders. Both functions capture the model's
// plain pointer, so the binding must not be used after the model is gone.
Binding<bool> AppModel::expansion(const FolderID& id) {
    return Binding<bool>{
        [this, id] { return expandedFolders_.count(id) > 0; },
        [this, id](bool open) {
            auto folders = expandedFolders_;
            if (open) {
                folders.insert(id);
            } else {
                folders.erase(id);
            }
            setExpandedFolders(std::move(folders));
        },
    };
}
