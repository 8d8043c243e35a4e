#pragma once

#include "ui/table/CellBlocks.h"

#include <QStyledItemDelegate>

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

    // Cells drawn so far (for measurements).
    std::size_t paints() const { return paints_; }

private:
    CellStyle styleFor(const QStyleOptionViewItem& option) const;
    void paintCheckbox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const FileTableModel& model_;
    mutable std::size_t paints_ = 0;
};
