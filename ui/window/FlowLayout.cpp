/*
 * Breaks items into rows in a single pass, arrange(), that either places them or just measures.
 * heightForWidth() and setGeometry() both go through it, so the height promised for a width is the
 * height then used. Where a row breaks depends on claimed(), while the items themselves get their
 * size hints. The layout owns its items until takeAt() hands one out.
 */
#include "ui/window/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

void FlowLayout::setClaim(Claim claim) {
    claim_ = std::move(claim);
    invalidate();
}

// A claim can widen an item but never take it below its size hint.
int FlowLayout::claimed(const QLayoutItem& item) const {
    return std::max(item.sizeHint().width(), claim_ ? claim_(item) : 0);
}

// Deletes the layout items, not the widgets they stand for, which belong to their parent widget.
FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller owns the returned item, and those behind it move down one index.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: every other one can go to a row of its own.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(QSize(claimed(*item), item->sizeHint().height()));
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All in one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        // The gap counts from the second item on: widths of 100 and 60 with a gap of 8 make 168.
        width += (width > 0 ? horizontal_ : 0) + claimed(*item);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // The rows follow the claimed widths; within a row the items stand at their own widths.
    int claimedX = area.x();
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        const int claim = claimed(*item);
        // The first item of a row never wraps, however wide, or it would leave an empty row.
        // QRect::right() is the last pixel inside, hence the + 1. In a width of 200 with a gap of
        // 8, a claim of 120 puts the next item at 128: a claim of 72 ends at 200 and stays, one of
        // 80 wraps.
        if (claimedX > area.x() && claimedX + claim > area.right() + 1) {
            claimedX = area.x();
            x = area.x();
            y += rowHeight + vertical_;
            rowHeight = 0;
        }
        if (place) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        claimedX += claim + horizontal_;
        x += size.width() + horizontal_;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // y started below the top margin, so the difference from rect.y() already holds it and just
    // the bottom margin is added.
    return y + rowHeight - rect.y() + margins.bottom();
}
