#pragma once

#include "ui/table/CellBlocks.h"
#include "ui/table/TableColumns.h"

#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <initializer_list>

class FileTableModel;

// Draws every cell of the file table and answers for its tooltips and the inclusion checkbox; no
// widget per row.
class FileTableDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    FileTableDelegate(const FileTableModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // What a cell shows, laid out in pieces.
    CellBlock block(const QModelIndex& index, const CellStyle& style) const;
    // The tooltip at `point` of a cell drawn in `rect`.
    QString tooltipAt(const QModelIndex& index, const CellStyle& style, const QRect& rect, QPoint point) const;
    // Where the inclusion checkbox of the row is drawn.
    QRect checkboxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The widest content drawn in each of `columns` since the last `forgetWidths`, measured with the
    // layout the cells are drawn with (`leastWholeWidth`); `wider` runs whenever one of them grows.
    // Only drawn cells are measured: the rows on screen and those seen before, never every row.
    void measureWidths(std::initializer_list<TableColumn> columns, std::function<void()> wider);
    int widestDrawn(TableColumn column) const { return widest_[static_cast<std::size_t>(column)]; }
    void forgetWidths() { widest_.fill(0); }

    // Cells drawn so far (for measurements).
    std::size_t paints() const { return paints_; }

private:
    CellStyle styleFor(const QStyleOptionViewItem& option) const;
    void paintCheckbox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const FileTableModel& model_;
    mutable std::size_t paints_ = 0;
    std::array<bool, tableColumnCount> measured_{};
    mutable std::array<int, tableColumnCount> widest_{};
    std::function<void()> wider_;
};
