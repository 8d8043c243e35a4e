/*
 * Keeps the rows of a file table, either flat or as folder rows with file rows below, and tells
 * viewers which rows changed. A rebuild groups the records by folder, sorts both levels and diffs
 * the new id lists against those taken beforehand. A refresh writes new values into existing rows
 * through the file index, sums up the touched folders again and sorts only the lists whose order
 * could change. After rows move, the index and the flat file list must be derived again, because
 * lookups and the next refresh rely on them. Diffs of different lists add to one change record,
 * which a single reset can replace.
 */
#include "model/FileTable.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

// Beyond this many moves in one step a view is better off reading the table anew.
constexpr std::size_t kMostMoves = 64;

using Key = TableSortComparator::Key;

bool orderReads(const TableSortOrder& order, Key key) {
    return std::any_of(order.begin(), order.end(), [key](const TableSortComparator& c) { return c.key == key; });
}

// Takes the ids out before a sort or rebuild, since the rows themselves are then reordered or
// cleared.
std::vector<RowID> idsOf(const std::vector<TableNode>& rows) {
    std::vector<RowID> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) {
        ids.push_back(row.id);
    }
    return ids;
}

// Removals from the back (so that earlier indexes stay valid), runs of neighbours as one step.
void reportRemovals(const std::vector<std::size_t>& removed, const std::optional<FolderID>& parent,
                    RowChanges& changes) {
    // With `removed` = {1, 2, 5} this reports one row at 5, then two rows at 1. `removed` must be
    // ascending.
    for (std::size_t i = removed.size(); i > 0;) {
        std::size_t end = i - 1;
        std::size_t begin = end;
        while (begin > 0 && removed[begin - 1] + 1 == removed[begin]) {
            --begin;
        }
        changes.steps.push_back({RowChange::Kind::removed, parent, removed[begin], end - begin + 1, 0});
        i = begin;
    }
}

// Works front to back, so each reported index is already the row's final one: {0, 3, 4} gives one
// row at 0, then two at 3. The rows before an index must be in place by then.
void reportInsertions(const std::vector<std::size_t>& inserted, const std::optional<FolderID>& parent,
                      RowChanges& changes) {
    for (std::size_t i = 0; i < inserted.size();) {
        std::size_t end = i;
        while (end + 1 < inserted.size() && inserted[end + 1] == inserted[end] + 1) {
            ++end;
        }
        changes.steps.push_back({RowChange::Kind::inserted, parent, inserted[i], end - i + 1, 0});
        i = end + 1;
    }
}

// The positions of a longest increasing subsequence of `values` (all different).
std::vector<bool> longestIncreasing(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tails;       // index into values of the smallest tail of each length
    std::vector<std::size_t> previous(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Finds the shortest run whose tail is not below this value and puts the value there, or
        // extends the longest run. For {2, 0, 1, 3}, 0 replaces 2 as the tail of length one, then
        // 1 and 3 extend it, so positions 1, 2 and 3 are kept.
        auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](std::size_t index, std::size_t value) { return values[index] < value; });
        if (it != tails.begin()) {
            previous[i] = *(it - 1);
        }
        if (it == tails.end()) {
            tails.push_back(i);
        } else {
            *it = i;
        }
    }
    std::vector<bool> kept(values.size(), false);
    // `tails` itself need not be one subsequence, so the result is read backwards through the
    // `previous` links. SIZE_MAX ends the chain and also covers an empty input.
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

} // namespace

void diffRows(const std::vector<RowID>& before, const std::vector<RowID>& after,
              const std::optional<FolderID>& parent, RowChanges& changes) {
    // One change record serves the top level and the folders below it; after a reset in one list,
    // further steps add nothing.
    if (changes.reset) {
        return;
    }
    std::unordered_map<RowID, std::size_t> afterIndex;
    afterIndex.reserve(after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        afterIndex.emplace(after[i], i);
    }
    std::unordered_set<RowID> beforeIds(before.begin(), before.end());

    // Indexes into `before`, ascending because of the loop, as the grouping into runs requires.
    std::vector<std::size_t> removed;
    std::vector<RowID> current; // `before` without the removed rows
    std::vector<std::size_t> target; // each current row's index in `after`
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto it = afterIndex.find(before[i]);
        if (it == afterIndex.end()) {
            removed.push_back(i);
        } else {
            current.push_back(before[i]);
            target.push_back(it->second);
        }
    }
    reportRemovals(removed, parent, changes);

    // The rows on a longest run already in order stay; each other row moves, in the order of `after`,
    // to just behind the row that precedes it there.
    const std::vector<bool> stays = longestIncreasing(target);
    std::vector<std::size_t> movers;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!stays[i]) {
            movers.push_back(target[i]);
        }
    }
    // The limit holds for one list, and exactly 64 moves are still told. Beyond it, the steps that
    // earlier lists put into `changes` go too.
    if (movers.size() > kMostMoves) {
        changes.steps.clear();
        changes.reset = true;
        return;
    }
    std::sort(movers.begin(), movers.end());
    // Ascending destinations mean that a row's predecessor is settled before the row is placed
    // behind it. From A B C to B C A, only A moves: it leaves index 0, C is then at 1, so the step
    // goes from 0 to 2.
    for (std::size_t destination : movers) {
        const RowID& id = after[destination];
        const auto from = static_cast<std::size_t>(std::find(current.begin(), current.end(), id) - current.begin());
        RowID moving = current[from];
        // The row is taken out before its target is looked up, so `to` counts positions in the
        // list without it. A view has to apply the step the same way: remove first, then insert.
        current.erase(current.begin() + static_cast<std::ptrdiff_t>(from));
        std::size_t to = 0;
        // The nearest row before it in `after` that is in the list already.
        for (std::size_t k = destination; k > 0; --k) {
            const RowID& previous = after[k - 1];
            if (!beforeIds.contains(previous)) {
                continue; // inserted later
            }
            to = static_cast<std::size_t>(std::find(current.begin(), current.end(), previous) - current.begin()) + 1;
            break;
        }
        current.insert(current.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
        if (from != to) {
            changes.steps.push_back({RowChange::Kind::moved, parent, from, 1, to});
        }
    }

    // By now `current` is `after` without its new rows, so their indexes in `after` can be used
    // directly.
    std::vector<std::size_t> inserted;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (!beforeIds.contains(after[i])) {
            inserted.push_back(i);
        }
    }
    reportInsertions(inserted, parent, changes);
}

FolderID FileTable::folderID(const std::optional<std::filesystem::path>& root, std::string_view folder) {
    std::filesystem::path base = root.value_or(std::filesystem::path("/"));
    // Appending an empty path would leave a trailing slash, and the root's own files would get a
    // path that differs from `base`.
    if (folder.empty()) {
        return FolderID(std::move(base));
    }
    return FolderID(base / folder);
}

FileTable::Location FileTable::FileEntry::location() const {
    Location location;
    if (parent != kTopLevel) {
        location.parent = parent;
    }
    location.row = row;
    return location;
}

// Leaves `rank` alone, so a row can change its place as often as needed and still keep its record
// position for ties.
void FileTable::FileEntry::place(std::size_t parentIndex, std::size_t rowIndex) {
    parent = static_cast<std::uint32_t>(parentIndex);
    row = static_cast<std::uint32_t>(rowIndex);
}

std::optional<FileTable::Location> FileTable::locate(const FileItem& file) const {
    // Files are found by the address of the object, so a different object for the same path is not
    // found.
    auto it = files_.find(&file);
    if (it == files_.end()) {
        return std::nullopt;
    }
    return it->second.location();
}

std::optional<std::size_t> FileTable::locate(const FolderID& folder) const {
    auto it = folderRows_.find(folder);
    if (it == folderRows_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Accepts stale or foreign locations and answers null when either index is out of range or the
// parent has no children. The pointer refers into the row lists, so it must not be kept across a
// rebuild or refresh.
const TableNode* FileTable::node(const Location& location) const {
    if (!location.parent) {
        return location.row < nodes_.size() ? &nodes_[location.row] : nullptr;
    }
    if (*location.parent >= nodes_.size() || !nodes_[*location.parent].children) {
        return nullptr;
    }
    const auto& children = *nodes_[*location.parent].children;
    return location.row < children.size() ? &children[location.row] : nullptr;
}

// Unlike node(), this checks nothing: the location must come from `files_` while that still
// matches the rows.
TableNode& FileTable::nodeAt(const Location& location) {
    return location.parent ? (*nodes_[*location.parent].children)[location.row] : nodes_[location.row];
}

const std::vector<FileItemPtr>* FileTable::filesOf(const FolderID& folder) const {
    // Folder rows take over the file lists during a rebuild, so they are asked first;
    // `folderFiles_` is filled only for a flat table.
    if (auto row = folderRows_.find(folder); row != folderRows_.end()) {
        return &nodes_[row->second].folderItems;
    }
    auto it = folderFiles_.find(folder);
    return it == folderFiles_.end() ? nullptr : &it->second;
}

std::size_t FileTable::rankOf(const TableNode& row) const {
    // A folder ranks by its first file in record order, so one holding records 3 and 7 has rank 3.
    // The children would not do, as they are in display order. front() relies on a folder row
    // having at least one file, which rebuild() ensures by creating groups from files.
    const FileItem* first = row.item ? row.item.get() : row.folderItems.front().get();
    return files_.at(first).rank;
}

std::vector<std::size_t> FileTable::ranksOf(const std::vector<TableNode>& rows) const {
    std::vector<std::size_t> ranks;
    ranks.reserve(rows.size());
    for (const auto& row : rows) {
        ranks.push_back(rankOf(row));
    }
    return ranks;
}

void FileTable::rebuild(const std::vector<FileItemPtr>& items, const std::optional<std::filesystem::path>& root,
                        const TableSortOrder& order, RowChanges& changes) {
    // The row lists before, to tell the difference.
    const std::vector<RowID> topBefore = idsOf(nodes_);
    std::unordered_map<FolderID, std::vector<RowID>> childrenBefore;
    for (const auto& row : nodes_) {
        if (row.children) {
            childrenBefore.emplace(*row.id.folder(), idsOf(*row.children));
        }
    }

    nodes_.clear();
    files_.clear();
    folderRows_.clear();
    folderFiles_.clear();
    order_ = order;
    files_.reserve(items.size());

    // Files grouped by folder, groups in the order of their first file, files in the order of the records.
    std::vector<const FolderID*> groups;
    hasSubfolders_ = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FileItemPtr& item = items[i];
        files_[item.get()].rank = static_cast<std::uint32_t>(i);
        const std::string_view folder = FileItem::folderOf(item->relativePath());
        hasSubfolders_ = hasSubfolders_ || !folder.empty();
        auto [it, fresh] = folderFiles_.try_emplace(folderID(root, folder));
        if (fresh) {
            // Pointers to the keys of an unordered_map survive rehashing, so they stay good while
            // further folders are added, until `folderFiles_` is cleared.
            groups.push_back(&it->first);
        }
        it->second.push_back(item);
    }

    // Without a root, or with all files directly in it, the table stays flat and `folderFiles_` is
    // kept for filesOf().
    if (!hasSubfolders_ || !root) {
        nodes_.reserve(items.size());
        for (const auto& item : items) {
            nodes_.emplace_back(item);
        }
        // No ranks are passed here, as the rows were just added in record order; a later resort
        // has to supply them.
        sortTableNodes(nodes_, order_);
    } else {
        // Two levels only: every folder, however deep, is a row of its own named by its whole path.
        nodes_.reserve(groups.size());
        for (const FolderID* id : groups) {
            std::vector<FileItemPtr>& files = folderFiles_.at(*id);
            std::vector<TableNode> children;
            children.reserve(files.size());
            for (const auto& file : files) {
                children.emplace_back(file);
            }
            sortTableNodes(children, order_);
            // Must be read before `files` is moved into the row below. Files directly in the root
            // have an empty folder, and their row takes the root's last path component as its
            // name.
            const std::string folder = files.front()->folder();
            std::string name = folder.empty() ? root->filename().string() : folder;
            nodes_.emplace_back(std::move(name), *id, std::move(files), std::move(children));
        }
        // Each folder row holds its files now.
        folderFiles_.clear();
        sortTableNodes(nodes_, order_);
    }
    reindex();
    flatten();

    diffRows(topBefore, idsOf(nodes_), std::nullopt, changes);
    for (const auto& row : nodes_) {
        if (!row.children) {
            continue;
        }
        // A folder row that is new has no earlier child list, so only its insertion at the top
        // level is told, without steps for its files.
        auto before = childrenBefore.find(*row.id.folder());
        if (before != childrenBefore.end()) {
            diffRows(before->second, idsOf(*row.children), *row.id.folder(), changes);
        }
    }
}

void FileTable::refresh(const std::vector<const FileItem*>& files, FileParts parts, RowChanges& changes) {
    std::vector<std::size_t> folders; // top-level indexes of the folder rows whose sums change
    for (const FileItem* file : files) {
        auto it = files_.find(file);
        if (it == files_.end()) {
            continue;
        }
        // Stays valid throughout this loop because rows are sorted only after all values are in.
        const Location location = it->second.location();
        TableNode& row = nodeAt(location);
        // The name follows the url alone; building it for every re-planned file costs as much as the rest.
        if (parts.has(FilePart::url)) {
            row.sortName = file->name();
        }
        row.durationValue = file->durationValue();
        row.sizeValue = file->sizeValue();
        row.estimateValue = file->estimateValue();
        if (location.parent) {
            folders.push_back(*location.parent);
        }
    }
    // Several files may share a folder; without duplicates each folder is summed and sorted once.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (std::size_t index : folders) {
        TableNode& folder = nodes_[index];
        // The sums start from zero because the files' old values are already overwritten. With
        // sizes 10 and 20, estimates 4 and 8 and the second file not included, the row gets size
        // 30 and estimate 4.
        folder.durationValue = 0;
        folder.sizeValue = 0;
        folder.estimateValue = 0;
        for (const auto& file : folder.folderItems) {
            folder.durationValue += file->durationValue();
            folder.sizeValue += file->sizeValue();
            if (file->included()) {
                folder.estimateValue += file->estimateValue();
            }
        }
    }

    // Rows move only when the order reads a value that changed. A file's name follows its url, its
    // size and duration its probe result; a folder's estimate also counts only its included files.
    const bool names = parts.has(FilePart::url) && orderReads(order_, Key::sortName);
    const bool sizes = parts.has(FilePart::info) &&
                       (orderReads(order_, Key::sizeValue) || orderReads(order_, Key::durationValue));
    const bool estimates = parts.hasAny({FilePart::estimate, FilePart::info}) && orderReads(order_, Key::estimateValue);
    const bool folderEstimates = parts.has(FilePart::included) && orderReads(order_, Key::estimateValue);
    if (!names && !sizes && !estimates && !folderEstimates) {
        return;
    }
    // Inclusion alone changes no file row's sort value, and a file's name does not affect its
    // folder row, so each level has its own test.
    const bool fileRowsMove = names || sizes || estimates;
    const bool folderRowsMove = sizes || estimates || folderEstimates;
    // The top level holds either file rows or folder rows, so the first row tells which.
    const bool flat = !nodes_.empty() && nodes_.front().item;
    bool moved = false;
    if (flat && fileRowsMove) {
        resort(nodes_, std::nullopt, changes);
        moved = true;
    } else if (!flat && !folders.empty()) {
        if (fileRowsMove) {
            // The child lists come first: `folders` holds top-level indexes, which sorting the top
            // level makes stale.
            for (std::size_t index : folders) {
                resort(*nodes_[index].children, *nodes_[index].id.folder(), changes);
            }
        }
        if (folderRowsMove) {
            resort(nodes_, std::nullopt, changes);
        }
        moved = true;
    }
    if (moved) {
        // Sorting moves rows but leaves the recorded places and the flat list as they were, so
        // both are redone once, after the last sort.
        reindex();
        flatten();
    }
}

void FileTable::resort(std::vector<TableNode>& rows, const std::optional<FolderID>& parent, RowChanges& changes) {
    const std::vector<RowID> before = idsOf(rows);
    // The present order may come from older values, so ties need the ranks. If records 0 and 1
    // were swapped by size and then get equal sizes, their ranks put 0 first again.
    sortTableNodes(rows, order_, ranksOf(rows));
    diffRows(before, idsOf(rows), parent, changes);
}

void FileTable::reindex() {
    // Only the folder index is cleared. The entries in `files_` hold the ranks, which cannot be
    // recovered from the sorted rows, so they are just given new places.
    folderRows_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const TableNode& row = nodes_[i];
        if (row.item) {
            files_[row.item.get()].place(FileEntry::kTopLevel, i);
            continue;
        }
        folderRows_.emplace(*row.id.folder(), i);
        for (std::size_t k = 0; k < row.children->size(); ++k) {
            files_[(*row.children)[k].item.get()].place(i, k);
        }
    }
}

void FileTable::flatten() {
    sorted_.clear();
    sorted_.reserve(files_.size());
    // Closed folders contribute their files all the same.
    for (const auto& row : nodes_) {
        if (row.item) {
            sorted_.push_back(row.item);
            continue;
        }
        for (const auto& child : *row.children) {
            sorted_.push_back(child.item);
        }
    }
}
