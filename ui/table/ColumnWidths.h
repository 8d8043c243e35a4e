#pragma once

#include "ui/table/CellBlocks.h"

class QHeaderView;

// Widths that let the table's own texts be read without widening a column by hand.
namespace ColumnWidths {

// The least width of a column whose header shows `title`, with room for the sort arrow where the
// column sorts, in the header's style and font.
int forHeader(const QHeaderView& header, int column, const QString& title, bool sortable);
// The least width of the "Status" column that shows its widest states whole: a running file with
// its percentage and frame rate, the quality check, a folder's completion time.
int forStatus(const CellStyle& style);

} // namespace ColumnWidths
