/*
 * Draws the table's cells and handles the mouse on them. For each index it looks up the model's
 * row, builds a block of pieces from the row's content and lays it out in the cell; painting and
 * tooltips both take this path, so they agree on where a piece is. The inclusion column goes
 * another way: its checkbox is painted directly, and one rectangle serves both for drawing it and
 * for testing clicks. Painting also records the widest content of chosen columns and reports
 * growth to a callback.
 */
#include "ui/table/FileTableDelegate.h"

#include "display/Fmt.h"
#include "ui/style/Text.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/TableColumns.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolTip>

using Text::q;

namespace {

constexpr int folderCheckboxPadding = 16;

// An option may come without a widget; the application's style then stands in.
const QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

FileTableDelegate::FileTableDelegate(const FileTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

CellStyle FileTableDelegate::styleFor(const QStyleOptionViewItem& option) const {
    return CellStyle{option.palette, option.font, (option.state & QStyle::State_Selected) != 0};
}

// A row without an item is a folder row and takes its values from the model's cached summary; a
// file row reads its item directly. An index the model no longer has a row for gives an empty
// block, which draws nothing and has no tooltip. So does the inclusion column, whose checkbox is
// painted elsewhere.
CellBlock FileTableDelegate::block(const QModelIndex& index, const CellStyle& style) const {
    const TableNode* row = model_.node(index);
    if (!row) {
        return {};
    }
    const auto column = static_cast<TableColumn>(index.column());
    if (!row->item) {
        const FolderSummary& summary = model_.folderSummary(index);
        switch (column) {
        case TableColumn::name:
            return CellBlocks::folderName(row->folderName, row->folderItems.size(), style);
        case TableColumn::duration:
            return CellBlocks::number(Fmt::duration(summary.durationValue), Tone::secondary, false, style);
        case TableColumn::video:
            return CellBlocks::folderVideo(summary.video, style);
        case TableColumn::audio:
            return CellBlocks::folderAudio(summary.audio, style);
        case TableColumn::sizeBefore:
            return CellBlocks::number(sizeBeforeText(summary.sizeValue),
                                      Tone::primary, true, style);
        case TableColumn::sizeAfter:
            return CellBlocks::folderEstimate(summary.estimate, style);
        case TableColumn::status:
            return CellBlocks::status(summary.status, style);
        case TableColumn::include:
            break;
        }
        return {};
    }
    const FileItem& file = *row->item;
    switch (column) {
    case TableColumn::name:
        return CellBlocks::fileName(file, style);
    case TableColumn::duration:
        return CellBlocks::number(Fmt::clock(file.durationValue()), Tone::secondary, false, style);
    case TableColumn::video:
        return CellBlocks::video(VideoContent::of(file), style);
    case TableColumn::audio:
        // The plan is optional, so a null pointer stands for a file not planned yet.
        return CellBlocks::chips(TrackChips::chips(file.plan() ? &*file.plan() : nullptr), style);
    case TableColumn::sizeBefore:
        return CellBlocks::number(sizeBeforeText(file.sizeValue()),
                                  Tone::primary, false, style);
    case TableColumn::sizeAfter:
        return CellBlocks::estimate(EstimateContent::of(file), style);
    case TableColumn::status:
        return CellBlocks::status(StatusContent::ofFile(file, model_.appModel().isPaused()), style);
    case TableColumn::include:
        break;
    }
    return {};
}

void FileTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    ++paints_;
    // The row's background and selection as the style draws them, without Qt's own text. The item
    // model answers no role that changes them (font, colours, icon), so the view's option is all the
    // style needs: asking the model for every role would build the cell's texts once more.
    QStyleOptionViewItem background = option;
    background.index = index;
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    // The clip keeps pieces that do not fit from running into the neighbouring cell. It must be
    // undone by the restore at the end, because the view goes on with the same painter for other
    // cells.
    painter->save();
    painter->setClipRect(option.rect);
    if (index.column() == static_cast<int>(TableColumn::include)) {
        paintCheckbox(painter, option, index);
    } else {
        const CellBlock cell = block(index, styleFor(option));
        paintBlock(*painter, placeBlock(cell, option.rect), option.widget);
        if (const auto column = static_cast<std::size_t>(index.column()); column < measured_.size() && measured_[column]) {
            // Keeps a maximum: after 120, a cell of 140 is stored and reported, and a later one of
            // 130 changes nothing.
            if (const int width = leastWholeWidth(cell); width > widest_[column]) {
                widest_[column] = width;
                if (wider_) {
                    // Runs in the middle of a paint, with the painter still in use, and possibly
                    // several times in one pass over the cells.
                    wider_();
                }
            }
        }
    }
    painter->restore();
}

void FileTableDelegate::measureWidths(std::initializer_list<TableColumn> columns, std::function<void()> wider) {
    // A new call replaces the earlier choice of columns. The widths recorded so far stay until
    // `forgetWidths`.
    measured_.fill(false);
    for (TableColumn column : columns) {
        measured_[static_cast<std::size_t>(column)] = true;
    }
    wider_ = std::move(wider);
}

QRect FileTableDelegate::checkboxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QStyle* style = styleOf(option);
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
    const TableNode* row = model_.node(index);
    // Folder rows indent the box by a fixed padding. File rows centre it in at most the first 22
    // pixels: a box 16 wide in a column of 40 starts 3 pixels in. In a column narrower than the
    // box the offset is 0, not negative.
    const int left = row && !row->item ? option.rect.left() + folderCheckboxPadding
                                       : option.rect.left() + std::max(0, (std::min(option.rect.width(), 22) - width) / 2);
    return QRect(left, option.rect.top() + (option.rect.height() - height) / 2, width, height);
}

void FileTableDelegate::paintCheckbox(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const TableNode* row = model_.node(index);
    if (!row) {
        return;
    }
    const bool busy = model_.appModel().isBusy();
    // The same content decides in the model whether a click is accepted, so a box drawn as
    // disabled is also one that refuses the change.
    const IncludeContent content = row->item ? IncludeContent::ofFile(*row->item, busy) : model_.folderSummary(index).include;
    QStyleOptionButton box;
    box.rect = checkboxRect(option, index);
    box.palette = option.palette;
    box.state = content.enabled ? QStyle::State_Enabled : QStyle::State_None;
    switch (content.state) {
    case IncludeContent::State::on:
        box.state |= QStyle::State_On;
        break;
    case IncludeContent::State::mixed:
        box.state |= QStyle::State_NoChange;
        break;
    case IncludeContent::State::off:
        box.state |= QStyle::State_Off;
        break;
    }
    styleOf(option)->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
}

QSize FileTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Two lines in every row: a body line above a caption line.
    const QFontMetrics body(option.font);
    // The width stays 0, only the height counts here: a body line of 16 and a caption of 13 give
    // rows of 38 pixels. The index is not looked at, so all rows are equally high under one font.
    const QFontMetrics caption(Text::font(Text::Style::caption, option.font));
    return {0, body.height() + caption.height() + 9};
}

// Returning true tells the view that the event is used up. The model does not flag its cells as
// user-checkable, so the toggling happens here and not in Qt's base class. It takes place on
// release, and only inside the box.
bool FileTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (index.column() != static_cast<int>(TableColumn::include)) {
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress) {
        return false;
    }
    // The cast is valid because the event types let through above are all mouse events.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !checkboxRect(option, index).contains(mouse->position().toPoint())) {
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        return false; // the press still selects the row
    }
    if (type == QEvent::MouseButtonDblClick) {
        return true; // a second click on the box is no double-click on the row
    }
    const TableNode* row = model_.node(index);
    if (!row) {
        return false;
    }
    const IncludeContent content = row->item ? IncludeContent::ofFile(*row->item, model_.appModel().isBusy())
                                             : model_.folderSummary(index).include;
    // Passes on the value the content names for a click, not simply the opposite of the box, since
    // a folder's box can also be mixed. The model returns false for a disabled row, and the event
    // then stays unused.
    return model->setData(index, content.valueOnClick ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

QString FileTableDelegate::tooltipAt(const QModelIndex& index, const CellStyle& style, const QRect& rect,
                                     QPoint point) const {
    const CellBlock cell = block(index, style);
    // Laid out again with the rectangle of the cell, so the pieces lie where painting put them.
    // The leading `::` is needed because this method hides the free function of the same name.
    return ::tooltipAt(cell, placeBlock(cell, rect), point);
}

bool FileTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString text = tooltipAt(index, styleFor(option), option.rect, event->pos());
    if (text.isEmpty()) {
        // Takes away a tooltip still showing from another piece or cell. The event is ignored, but
        // true is returned because the request has been answered.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Tooltips show data (error texts, titles, paths): never read as markup.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), view,
                       option.rect);
    return true;
}
