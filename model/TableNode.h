#pragma once

#include "model/FileItem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One row of the file table: a file, or a folder with its files. The model keeps the rows (FileTable).
struct TableNode {
    RowID id;                             // a file row: the file's id; a folder row: the folder's id
    FileItemPtr item;                     // the file of a file row; null for a folder row
    std::string folderName;               // the folder row's display name; empty for a file row
    std::vector<FileItemPtr> folderItems; // every file of a folder row, included or not
    std::optional<std::vector<TableNode>> children; // a folder row's file rows, sorted; none for a file
    std::string sortName;                           // the file's name, or the folder's display name
    double durationValue = 0;                       // a folder: the sum over all its files
    std::int64_t sizeValue = 0;                     // a folder: the sum over all its files
    double estimateValue = 0;                       // a folder: the sum over its included files only

    // A file row.
    explicit TableNode(const FileItemPtr& file);
    // A folder row.
    TableNode(std::string folder, FolderID id, std::vector<FileItemPtr> items,
              std::vector<TableNode> children);
};

// One column the table sorts by, and its direction. Names sort in the file manager's order.
struct TableSortComparator {
    enum class Key { sortName, durationValue, sizeValue, estimateValue };

    Key key = Key::sortName;
    bool ascending = true;

    bool operator==(const TableSortComparator&) const = default;
};

// The table's sort order: rows are ordered by the first comparator that tells them apart.
using TableSortOrder = std::vector<TableSortComparator>;

// Sorts rows by `order`, stably: rows that no comparator tells apart keep their order.
void sortTableNodes(std::vector<TableNode>& rows, const TableSortOrder& order);
// Sorts rows by `order`; rows that no comparator tells apart are ordered by `ties` (one rank per row,
// all different), so rows sorted again come out as if sorted once from their first order.
void sortTableNodes(std::vector<TableNode>& rows, const TableSortOrder& order, const std::vector<std::size_t>& ties);
