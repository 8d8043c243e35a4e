#pragma once

#include "model/ChangeSet.h"
#include "model/TableNode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

// The file table's rows, kept between reads. They are built anew only when the records, the opened
// folder or the sort order change; new values of a file (its name, probe result, estimate, inclusion)
// update its cells and its folder row's sums in place and move rows only where the sort order reads
// those values. Every change says which rows came, went or moved. Main thread only.
//
// The rows are those of a fresh build at every moment: rows that no comparator tells apart stay in the
// order of the records (file rows) or of their first file (folder rows), however often they were
// sorted again.
class FileTable {
public:
    struct Location {
        std::optional<std::size_t> parent; // the folder row's index at the top level; none at the top
        std::size_t row = 0;               // the index among the parent's rows, or at the top level
    };

    // The top-level rows in display order: flat file rows, or folder rows with their file rows.
    const std::vector<TableNode>& nodes() const { return nodes_; }
    // The files in table order, also those of closed folders.
    const std::vector<FileItemPtr>& sortedItems() const { return sorted_; }
    bool hasSubfolders() const { return hasSubfolders_; }

    // Where the file's row is; none for a file the table does not hold.
    std::optional<Location> locate(const FileItem& file) const;
    // Where the folder's row is; none when the table shows no row for it.
    std::optional<std::size_t> locate(const FolderID& folder) const;
    // The row itself, or null.
    const TableNode* node(const Location& location) const;
    // Every file of the folder, included or not, in the order of the records; also for a flat table,
    // which shows no folder rows. Null for a folder that holds no file.
    const std::vector<FileItemPtr>* filesOf(const FolderID& folder) const;

    // Builds the rows anew from the records and reports the difference to the rows before.
    void rebuild(const std::vector<FileItemPtr>& items, const std::optional<std::filesystem::path>& root,
                 const TableSortOrder& order, RowChanges& changes);
    // Takes the current values of these files into their rows; `parts` are the parts that changed.
    void refresh(const std::vector<const FileItem*>& files, FileParts parts, RowChanges& changes);

    // The id of the folder row of a relative folder path below `root` (or "/" without one).
    static FolderID folderID(const std::optional<std::filesystem::path>& root, std::string_view folder);

private:
    // Compact: the table keeps one per file for the whole session.
    struct FileEntry {
        static constexpr std::uint32_t kTopLevel = UINT32_MAX;
        std::uint32_t parent = kTopLevel; // the folder row's index at the top level
        std::uint32_t row = 0;
        std::uint32_t rank = 0; // the position among the records: the order of ties

        Location location() const;
        void place(std::size_t parentIndex, std::size_t rowIndex);
    };

    TableNode& nodeAt(const Location& location);
    std::size_t rankOf(const TableNode& row) const;
    std::vector<std::size_t> ranksOf(const std::vector<TableNode>& rows) const;
    void reindex();
    void flatten();
    // Sorts a list again after new values and reports its moves under `parent`.
    void resort(std::vector<TableNode>& rows, const std::optional<FolderID>& parent, RowChanges& changes);

    std::vector<TableNode> nodes_;
    std::vector<FileItemPtr> sorted_;
    bool hasSubfolders_ = false;
    TableSortOrder order_;
    std::unordered_map<const FileItem*, FileEntry> files_;
    std::unordered_map<FolderID, std::size_t> folderRows_;
    // The files of each folder while the table shows no folder rows; a folder row holds its own.
    std::unordered_map<FolderID, std::vector<FileItemPtr>> folderFiles_;
};

// Tells, row list by row list, how `before` became `after` (ids of one list each, no id twice):
// removals, then moves, then insertions. Appends to `changes`; more moves than are worth telling make
// it a reset.
void diffRows(const std::vector<RowID>& before, const std::vector<RowID>& after,
              const std::optional<FolderID>& parent, RowChanges& changes);
