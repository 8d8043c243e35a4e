// The file table's rows, the run order, selections and open folders; built anew on every read.
#include "model/AppModel.h"

#include <map>
#include <string_view>
#include <unordered_map>

FolderID AppModel::folderID(const std::string& folder) const {
    std::filesystem::path base = rootURL_.value_or(std::filesystem::path("/"));
    if (folder.empty()) {
        return FolderID(std::move(base));
    }
    return FolderID(base / folder);
}

bool AppModel::hasSubfolders() const {
    for (const auto& item : items_) {
        if (item->relativePath().find('/') != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<TableNode> AppModel::tableNodes() const {
    std::vector<TableNode> rows;
    if (!hasSubfolders() || !rootURL_) {
        rows.reserve(items_.size());
        for (const auto& item : items_) {
            rows.emplace_back(item);
        }
        sortTableNodes(rows, sortOrder_);
        return rows;
    }
    // Two levels only: every folder, however deep, is a row of its own named by its whole path.
    struct Group {
        std::string_view folder;
        std::vector<FileItemPtr> files;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string_view, std::size_t> groupOf;
    for (const auto& item : items_) {
        const std::string_view folder = FileItem::folderOf(item->relativePath());
        auto [it, fresh] = groupOf.try_emplace(folder, groups.size());
        if (fresh) {
            groups.push_back({folder, {}});
        }
        groups[it->second].files.push_back(item);
    }
    rows.reserve(groups.size());
    for (auto& group : groups) {
        std::vector<TableNode> children;
        children.reserve(group.files.size());
        for (const auto& file : group.files) {
            children.emplace_back(file);
        }
        sortTableNodes(children, sortOrder_);
        const std::string folder(group.folder);
        std::string name = folder.empty() ? rootURL_->filename().string() : folder;
        rows.emplace_back(std::move(name), folderID(folder), std::move(group.files), std::move(children));
    }
    sortTableNodes(rows, sortOrder_);
    return rows;
}

std::vector<FileItemPtr> AppModel::sortedItems() const {
    std::vector<FileItemPtr> result;
    result.reserve(items_.size());
    // Closed folders contribute their files all the same.
    for (const auto& row : tableNodes()) {
        if (!row.children) {
            if (row.item) {
                result.push_back(row.item);
            }
            continue;
        }
        for (const auto& child : *row.children) {
            if (child.item) {
                result.push_back(child.item);
            }
        }
    }
    return result;
}

std::set<FileID> AppModel::fileIDs(const std::set<RowID>& rowIDs) const {
    std::set<FileID> result;
    std::map<std::string, bool> folderSelected;
    for (const auto& item : items_) {
        bool selected = rowIDs.count(item->id()) > 0;
        if (!selected) {
            auto [it, fresh] = folderSelected.try_emplace(item->folder(), false);
            if (fresh) {
                it->second = rowIDs.count(folderID(it->first)) > 0;
            }
            selected = it->second;
        }
        if (selected) {
            result.insert(item->id());
        }
    }
    return result;
}

bool AppModel::isFolder(const RowID& id) const {
    const FileID* file = id.file();
    return file == nullptr || !itemIndex_.contains(*file);
}

FileItemPtr AppModel::selectedItem() const {
    if (selection_.empty()) {
        return nullptr;
    }
    const FileID* first = selection_.begin()->file();
    return first == nullptr ? nullptr : item(*first);
}

void AppModel::toggleFolder(const FolderID& id) {
    if (!expandedFolders_.erase(id)) {
        expandedFolders_.insert(id);
    }
    notify(Field::expandedFolders);
}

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
