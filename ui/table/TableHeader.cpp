/*
 * Watches section widths and lets titles take a second line when they no longer fit on one. Every
 * resize passes through one connection, which reports it as the user's while a mouse handler is
 * running and then checks whether the header's height must change. The wrapping test is computed
 * from the present width on each call, while wrapping_ holds the last overall result for the
 * height.
 */
#include "ui/table/TableHeader.h"

#include "ui/table/ColumnWidths.h"
#include "ui/table/TableColumns.h"

#include <QFontMetrics>
#include <QStyleOptionHeaderV2>

namespace {

// Marks the time spent in a base class mouse handler. Restoring the previous value rather than
// false keeps an outer guard in force if handlers nest.
struct ByHand {
    bool& flag;
    bool previous;
    explicit ByHand(bool& f) : flag(f), previous(f) { flag = true; }
    ~ByHand() { flag = previous; }
};

} // namespace

TableHeader::TableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The signal also comes for widths set by code, so byHand_ must still be set while the base
    // class handler emits it.
    connect(this, &QHeaderView::sectionResized, this, [this](int section) {
        if (byHand_) {
            Q_EMIT resizedByHand(section);
        }
        followWrapping();
    });
}

void TableHeader::mousePressEvent(QMouseEvent* event) {
    const ByHand guard(byHand_);
    QHeaderView::mousePressEvent(event);
}

void TableHeader::mouseMoveEvent(QMouseEvent* event) {
    const ByHand guard(byHand_);
    QHeaderView::mouseMoveEvent(event);
}

void TableHeader::mouseReleaseEvent(QMouseEvent* event) {
    const ByHand guard(byHand_);
    QHeaderView::mouseReleaseEvent(event);
}

void TableHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    const ByHand guard(byHand_);
    QHeaderView::mouseDoubleClickEvent(event);
}

// Empty without a model; wraps() then finds no blank and stays false.
QString TableHeader::title(int section) const {
    return model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString();
}

bool TableHeader::sortable(int section) const {
    return section >= 0 && section < tableColumnCount && tableColumns[static_cast<std::size_t>(section)].sortKey.has_value();
}

int TableHeader::oneLineWidth(int section) const {
    // The style's own hint without the base class's detour through this header's line count.
    const int hint = QHeaderView::sectionSizeFromContents(section).width();
    return std::max({ColumnWidths::forTitle(*this, section, title(section), sortable(section)), hint, minimumSectionSize()});
}

int TableHeader::leastWidth(int section, bool arrow) const {
    const QString wrapped = ColumnWidths::onTwoLines(title(section), font());
    return std::max(ColumnWidths::forTitle(*this, section, wrapped, arrow && sortable(section)), minimumSectionSize());
}

// With a one-line width of 100, a section of 92 wraps and one of 100 does not. A title without a
// blank has nowhere to break and stays on one line at any width.
bool TableHeader::wraps(int section) const {
    return !isSectionHidden(section) && sectionSize(section) < oneLineWidth(section) && title(section).contains(QLatin1Char(' '));
}

QString TableHeader::shownTitle(int section) const {
    return wraps(section) ? ColumnWidths::onTwoLines(title(section), font()) : title(section);
}

void TableHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (wraps(logicalIndex)) {
        option->text = ColumnWidths::onTwoLines(title(logicalIndex), font());
        // Both lines fit: cutting them off with "…" as one long line would lose the second.
        if (auto* v2 = qstyleoption_cast<QStyleOptionHeaderV2*>(option)) {
            v2->textElideMode = Qt::ElideNone;
        }
    }
}

QSize TableHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (wrapping_) {
        // Every section as tall as the two-line titles, whether its own wraps or not.
        size.setHeight(size.height() + QFontMetrics(font()).lineSpacing());
    }
    return size;
}

// One wrapping title is enough, so the search stops at the first. When the overall result is
// unchanged nothing is laid out again, which also ends any resize that the new layout sets off.
void TableHeader::followWrapping() {
    bool any = false;
    for (int section = 0; section < count() && !any; ++section) {
        any = wraps(section);
    }
    if (any == wrapping_) {
        return;
    }
    // Set before the notification below, because sectionSizeFromContents() reads it when the
    // height is worked out again.
    wrapping_ = any;
    // Drops the cached height; the view places its rows below the new one.
    headerDataChanged(orientation(), 0, count() - 1);
    updateGeometry();
    Q_EMIT geometriesChanged();
}
