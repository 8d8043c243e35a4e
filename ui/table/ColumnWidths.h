#pragma once

#include "ui/table/CellBlocks.h"

#include <vector>

class QHeaderView;

// Widths that let the table's own texts be read without widening a column by hand.
namespace ColumnWidths {

// The least width of a column whose header shows `title` (one line, or several split at "\n"), with
// room for the sort arrow where the column sorts, in the header's style and font.
int forTitle(const QHeaderView& header, int column, const QString& title, bool sortable);
// The least width that shows `title` on one line, and no less than the style asks of the section.
int forHeader(const QHeaderView& header, int column, const QString& title, bool sortable);
// `title` broken at the blank that makes its widest line narrowest; unchanged without a blank.
QString onTwoLines(const QString& title, const QFont& font);
// The least width of the "Status" column that shows its widest states whole: a running file with
// its percentage and frame rate, the quality check, a folder's completion time.
int forStatus(const CellStyle& style);

// One column's widths for fitting the columns into the table's width.
struct Room {
    int ideal = 0;   // what it starts at
    int floor = 0;   // below this its usual texts no longer show whole
    int minimum = 0; // never narrower than this
    bool kept = false; // resized by hand, or fixed: it keeps `ideal`
};

// Widths for `columns` that fit into `available`. Where their ideal widths are too wide, the `name`
// column (the only one whose text may be cut) gives way first, down to `nameMinimum`; then the
// others down to their floors, each in proportion to what it can give; then the name down to its
// floor and on to its own minimum; only then the others below their floors, down to their minimums.
// Kept columns never change. The sum stays above `available` only where every minimum is reached.
std::vector<int> fitted(const std::vector<Room>& columns, std::size_t name, int nameMinimum, int available);

// `fitted`, and then room for the sort arrow. Only the sorted column draws one, so it is part of no
// column's floor: the sorted column takes what it lacks of `least` from the name, which never goes
// below its minimum for it. A click on another header then changes the width of the sorted columns
// before and after and of the name, and of no other column.
struct SortArrow {
    std::size_t column = static_cast<std::size_t>(-1); // none: no column sorts
    int least = 0;                                      // the sorted column's least width with the arrow
};
std::vector<int> fitted(const std::vector<Room>& columns, std::size_t name, int nameMinimum, int available,
                        const SortArrow& arrow);

} // namespace ColumnWidths
