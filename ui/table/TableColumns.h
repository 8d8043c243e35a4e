#pragma once

#include "model/TableNode.h"

#include <array>
#include <optional>

// The file table's eight columns, in display order.
enum class TableColumn { include, name, duration, video, audio, sizeBefore, sizeAfter, status };
inline constexpr int tableColumnCount = 8;

struct TableColumnInfo {
    const char* title;
    std::optional<TableSortComparator::Key> sortKey; // none: the column cannot be sorted
    int minWidth;
    int idealWidth;
};

// Widths in device-independent pixels. The first column is fixed: 62 with folder rows (room for the
// disclosure arrow), 22 without.
inline constexpr std::array<TableColumnInfo, tableColumnCount> tableColumns{{
    {"", std::nullopt, 22, 22},
    {"Datei", TableSortComparator::Key::sortName, 160, 190},
    {"Dauer", TableSortComparator::Key::durationValue, 50, 78},
    {"Video", std::nullopt, 110, 132},
    {"Ton", std::nullopt, 56, 90},
    {"Größe (Vorher)", TableSortComparator::Key::sizeValue, 92, 100},
    {"Größe (Nachher)", TableSortComparator::Key::estimateValue, 100, 110},
    {"Status", std::nullopt, 96, 120},
}};

inline int includeColumnWidth(bool hasSubfolders) {
    return hasSubfolders ? 62 : 22;
}

// The column that sorts by `key`.
inline std::optional<int> columnOf(TableSortComparator::Key key) {
    for (int column = 0; column < tableColumnCount; ++column) {
        if (tableColumns[static_cast<std::size_t>(column)].sortKey == key) {
            return column;
        }
    }
    return std::nullopt;
}

// The order after a click on a sortable header: that column first, ascending, or reversed when it
// already came first; the other keys keep their order behind it.
inline TableSortOrder sortOrderAfterClick(const TableSortOrder& order, TableSortComparator::Key key) {
    TableSortComparator first{key, true};
    if (!order.empty() && order.front().key == key) {
        first.ascending = !order.front().ascending;
    }
    TableSortOrder result{first};
    for (const auto& comparator : order) {
        if (comparator.key != key) {
            result.push_back(comparator);
        }
    }
    return result;
}
