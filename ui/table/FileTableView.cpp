/*
 * Keeps a tree view and the application model in step in both directions. Changes reported by the
 * observer reach modelChanged, which passes them to the follow methods; these copy sort order,
 * open folders, selection and the detail sheet into the widgets. User actions go the other way,
 * through handlers that write to the model. The flag following_ marks the first direction, so that
 * signals caused by the view's own updates are not written back as user input. Column widths are
 * shared out by fitColumns, whose own resizes are marked by fitting_ in the same way.
 */
#include "ui/table/FileTableView.h"

#include "ui/detail/FileDetailSheet.h"
#include "ui/style/Text.h"
#include "ui/table/ColumnWidths.h"
#include "ui/table/FileTableDelegate.h"
#include "ui/table/FileTableModel.h"
#include "ui/table/TableColumns.h"
#include "ui/table/TableHeader.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Sets a flag for the lifetime of the guard.
struct Following {
    bool& flag;
    bool previous;
    // The earlier value is kept rather than assuming false, so guards can nest: an inner one that
    // finds true puts back true, and the flag drops to false when the outermost ends.
    explicit Following(bool& f) : flag(f), previous(f) { flag = true; }
    ~Following() { flag = previous; }
};

} // namespace

FileTableView::FileTableView(AppModel& model, ModelObserver& observer, TableMenu::Reveal reveal, QWidget* parent)
    : QTreeView(parent), model_(model), observer_(observer), reveal_(std::move(reveal)),
      tableModel_(new FileTableModel(model, observer, this)), delegate_(new FileTableDelegate(*tableModel_, this)),
      header_(new TableHeader(this)) {
    setObjectName(QStringLiteral("fileTable"));
    setHeader(header_);
    setModel(tableModel_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view takes one row's height for all of them, which spares measuring each row; it holds
    // as long as the delegate gives every row the same height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    // A double click runs the row's primary action in mouseDoubleClickEvent, so it must not open
    // or close a folder as well.
    setExpandsOnDoubleClick(false);
    setIndentation(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);

    QHeaderView* head = header();
    head->setSectionsClickable(true);
    head->setSectionsMovable(false);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(true);
    head->setMinimumSectionSize(22);
    // Resize modes are set per section, so the sections must exist: this has to come after
    // setModel. Column 0 is fixed because followShape decides its width.
    for (int column = 0; column < tableColumnCount; ++column) {
        head->setSectionResizeMode(column, column == 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    // The widths measured here come back through widestDrawn as floors in fitColumns.
    delegate_->measureWidths({TableColumn::duration, TableColumn::video, TableColumn::audio, TableColumn::sizeBefore,
                              TableColumn::sizeAfter},
                             [this] { refitSoon(); });
    fitColumns();
    connect(head, &QHeaderView::sectionClicked, this, &FileTableView::headerClicked);
    // The header flips its arrow on every click by itself; the model's order decides what it shows.
    connect(head, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (!following_) {
            followSortOrder();
        }
    });
    connect(header_, &TableHeader::resizedByHand, this, [this](int section) {
        // A fit during the user's click on a header (the sort arrow moves) is not the user's width.
        if (fitting_) {
            return;
        }
        keepMinimumWidth(section);
        // The last column only fills what the others leave; its width is never the user's.
        if (section > 0 && section < tableColumnCount - 1) {
            // From now on fitColumns treats this column's width as given and shares out the space
            // among the others.
            resizedByHand_.insert(section);
        }
    });

    // setModel installs a new selection model, so this connection has to be made after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileTableView::selectionEdited);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!following_ && !tableModel_->isFollowing()) {
            // Only folder rows have an expansion state in the model; for a file row folder() is
            // empty and nothing is written.
            if (const TableNode* row = tableModel_->node(index); row && row->id.folder()) {
                model_.expansion(*row->id.folder()).set(true);
            }
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!following_ && !tableModel_->isFollowing()) {
            if (const TableNode* row = tableModel_->node(index); row && row->id.folder()) {
                model_.expansion(*row->id.folder()).set(false);
            }
        }
    });
    animation_.setInterval(80);
    connect(&animation_, &QTimer::timeout, this, &FileTableView::animate);
    // After the item model: its rows are up to date when this runs.
    connect(&observer, &ModelObserver::changed, this, &FileTableView::modelChanged);

    // The observer reports changes from here on, so the state the model already has is brought in
    // once by hand.
    followShape();
    followSortOrder();
    followExpansion();
    followSelection();
    followDetailItem();
}

FileTableView::~FileTableView() {
    if (sheet_) {
        // The sheet's parent is the window, not this view, so it would not go away with the view.
        // Its finished handler uses this view and is cut off before the sheet is deleted.
        sheet_->disconnect(this);
        delete sheet_;
    }
}

FileDetailSheet* FileTableView::detailSheet() const {
    return sheet_.data();
}

void FileTableView::modelChanged(const ModelChanges& changes) {
    // New or moved rows matter to expansion and selection too, even when neither field changed:
    // rows that just came in have to be opened and selected to match the model.
    const bool rows = changes.set.rowsChanged || changes.has(AppModel::Field::items);
    if (changes.has(AppModel::Field::items) || changes.has(AppModel::Field::rootURL)) {
        followShape();
        // Other files: what the old ones showed no longer counts.
        forgetContentWidths();
    }
    // Probes, uploads and measurements happen only while the model works.
    if (model_.isBusy() != animation_.isActive()) {
        // The timer is touched only when its state differs from the model's, so repeated reports
        // during a run do not restart its interval.
        model_.isBusy() ? animation_.start() : animation_.stop();
    }
    if (changes.has(AppModel::Field::sortOrder)) {
        followSortOrder();
    }
    if (rows || changes.has(AppModel::Field::expandedFolders)) {
        followExpansion();
    }
    if (rows || changes.has(AppModel::Field::selection)) {
        followSelection();
    }
    if (changes.has(AppModel::Field::detailItem) || changes.has(AppModel::Field::items)) {
        followDetailItem();
    }
}

void FileTableView::fitColumns() {
    const CellStyle style{palette(), font(), false};
    const int nameLeast = 40;
    const int name = static_cast<int>(TableColumn::name);
    const int sorted = header_->isSortIndicatorShown() ? header_->sortIndicatorSection() : -1;
    std::vector<ColumnWidths::Room> rooms;
    // One entry per column, in column order, because the result is read back by column number.
    // Column 0 takes part with its present width as ideal, floor and minimum, so it is counted but
    // not changed.
    rooms.push_back({header_->sectionSize(0), header_->sectionSize(0), header_->sectionSize(0), true});
    for (int column = 1; column < tableColumnCount; ++column) {
        const TableColumnInfo& info = tableColumns[static_cast<std::size_t>(column)];
        ColumnWidths::Room room;
        room.ideal = std::max(info.idealWidth, header_->oneLineWidth(column));
        // Room for the sort arrow only where it is drawn (below), not in every sortable floor.
        room.floor = header_->leastWidth(column, false);
        // Below the floors of all: a name still shows a few letters before its "…"; the others keep
        // the least widths a user may drag them to.
        room.minimum = column == name ? nameLeast : info.minWidth;
        room.floor = std::max(room.floor, room.minimum);
        if (column == static_cast<int>(TableColumn::status)) {
            room.ideal = std::max(room.ideal, ColumnWidths::forStatus(style));
            // The column the fit is for: its texts never give way.
            room.floor = std::max(room.floor, ColumnWidths::forStatus(style));
            room.minimum = room.floor;
        } else if (column != name) {
            // What the cells on screen show, and showed before: no room for texts the folder lacks.
            room.floor = std::max(room.floor, std::min(room.ideal, delegate_->widestDrawn(static_cast<TableColumn>(column))));
        }
        // Keeps minimum ≤ floor ≤ ideal whatever the table, header and measured texts gave.
        room.floor = std::min(room.floor, room.ideal);
        room.minimum = std::min(room.minimum, room.floor);
        // A width the user chose replaces all the limits worked out above, including those for the
        // status column.
        if (resizedByHand_.count(column) > 0) {
            const int width = header_->sectionSize(column);
            room = {width, width, width, true};
        }
        rooms.push_back(room);
    }
    ColumnWidths::SortArrow arrow;
    // Without a sorted column the section is -1, and column 0 has a set width; in both cases no
    // room is asked for an arrow.
    if (sorted > 0 && sorted < tableColumnCount) {
        arrow.column = static_cast<std::size_t>(sorted);
        arrow.least = header_->leastWidth(sorted, true);
    }
    const std::vector<int> widths = ColumnWidths::fitted(rooms, static_cast<std::size_t>(name),
                                                         tableColumns[static_cast<std::size_t>(name)].minWidth,
                                                         viewport()->width(), arrow);
    // Resizing sections can look like dragging to the header's listener; while this flag is set,
    // the widths are not recorded as the user's.
    Following guard(fitting_);
    for (int column = 1; column < tableColumnCount; ++column) {
        if (header_->sectionSize(column) != widths[static_cast<std::size_t>(column)]) {
            header_->resizeSection(column, widths[static_cast<std::size_t>(column)]);
        }
    }
}

void FileTableView::refitSoon() {
    // Many cells may ask during one drawing; the first request queues a fit and the others join
    // it.
    if (refitPending_) {
        return;
    }
    refitPending_ = true;
    // Not while the cells are drawn: once the drawing is done.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the fit, so that a request made while fitting queues another one instead
        // of being lost.
        refitPending_ = false;
        fitColumns();
    }, Qt::QueuedConnection);
}

void FileTableView::forgetContentWidths() {
    // The measured texts are dropped first, so the fit starts from the header and table widths;
    // cells drawn afterwards can widen the columns again.
    delegate_->forgetWidths();
    fitColumns();
}

bool FileTableView::viewportEvent(QEvent* event) {
    const bool handled = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        fitColumns();
    }
    return handled;
}

void FileTableView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        forgetContentWidths();
    }
}

void FileTableView::followShape() {
    const bool folders = model_.hasSubfolders() && model_.rootURL().has_value();
    setRootIsDecorated(folders);
    // Column 0 is wider or narrower depending on whether folder rows are shown. fitColumns leaves
    // that column alone, so the others must be fitted again once it changes.
    if (header()->sectionSize(0) != includeColumnWidth(folders)) {
        header()->resizeSection(0, includeColumnWidth(folders));
        fitColumns();
    }
}

void FileTableView::headerClicked(int section) {
    if (section < 0 || section >= tableColumnCount) {
        return;
    }
    if (const auto key = tableColumns[static_cast<std::size_t>(section)].sortKey) {
        model_.setSortOrder(sortOrderAfterClick(model_.sortOrder(), *key));
    }
    // Needed even for a column without a sort key: the header has already moved its arrow to the
    // clicked section, and this puts it back where the model's order says.
    followSortOrder();
}

void FileTableView::followSortOrder() {
    Following guard(following_);
    const TableSortOrder& order = model_.sortOrder();
    // Only the first key of the order shows in the header. An order by size descending, then name
    // ascending, puts a descending arrow on the size column; an empty order gives section -1,
    // which shows none.
    const auto column = order.empty() ? std::nullopt : columnOf(order.front().key);
    const int section = column ? *column : -1;
    // Read before setSortIndicator changes it. A mere flip of direction keeps the arrow in its
    // column and needs no new fit.
    const bool moved = header()->sortIndicatorSection() != section;
    header()->setSortIndicator(section, order.empty() || order.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (moved) {
        // The arrow's room goes with it.
        fitColumns();
    }
}

void FileTableView::followSelection() {
    Following guard(following_);
    QItemSelection wanted;
    for (const auto& id : model_.selection()) {
        const QModelIndex first = tableModel_->indexOf(id, 0);
        // An id in the model's selection may have no row at the moment; it is skipped here and
        // stays selected in the model, since the guard keeps selectionEdited from writing back.
        if (first.isValid()) {
            wanted.select(first, first.siblingAtColumn(tableColumnCount - 1));
        }
    }
    const QItemSelection current = selectionModel()->selection();
    if (current == wanted) {
        return;
    }
    selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
}

void FileTableView::followExpansion() {
    Following guard(following_);
    const auto& open = model_.expandedFolders();
    // Folders appear only at the top level, so the children need no visit.
    for (int row = 0; row < tableModel_->rowCount(); ++row) {
        const QModelIndex index = tableModel_->index(row, 0);
        const TableNode* node = tableModel_->node(index);
        if (!node || !node->id.folder()) {
            continue;
        }
        const bool wanted = open.count(*node->id.folder()) > 0;
        if (isExpanded(index) != wanted) {
            setExpanded(index, wanted);
        }
    }
}

void FileTableView::selectionEdited() {
    if (following_ || tableModel_->isFollowing()) {
        return;
    }
    std::set<RowID> ids;
    // Asking for column 0 gives one index per fully selected row, and the ids gathered replace the
    // model's whole selection.
    for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
        if (const TableNode* row = tableModel_->node(index)) {
            ids.insert(row->id);
        }
    }
    model_.setSelection(std::move(ids));
}

void FileTableView::followDetailItem() {
    // A copy, not the model's field: closing the old sheet below may clear that.
    const FileItemPtr item = model_.detailItem();
    if (item) {
        const auto& items = model_.items();
        const bool present = std::find(items.begin(), items.end(), item) != items.end();
        if (!present) {
            // The file left the model (a new scan): its sheet closes as if dismissed.
            model_.setDetailItem(nullptr);
            return;
        }
    }
    // A sheet that already shows this item stays open; it is closed when the item is gone or
    // another one took its place.
    if (sheet_ && (!item || sheet_->item() != item)) {
        FileDetailSheet* old = sheet_;
        // Closing a dialog emits finished. The pointer is cleared and the connection cut first, so
        // the handler below does not treat a replaced sheet as dismissed by the user.
        sheet_ = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!item || sheet_) {
        return;
    }
    sheet_ = new FileDetailSheet(model_, item, observer_, reveal_, window());
    connect(sheet_, &QDialog::finished, this, [this, sheet = sheet_.data()] {
        // The sheet lets go of itself first, so a change report caused by setDetailItem finds no
        // sheet left to close. It is deleted later because its own signal is still being
        // delivered.
        if (sheet_ == sheet) {
            sheet_ = nullptr;
            sheet->deleteLater();
            // The model may already point to another item, which must not be cleared.
            if (model_.detailItem() == sheet->item()) {
                model_.setDetailItem(nullptr);
            }
        }
    });
    sheet_->open();
}

void FileTableView::animate() {
    // Starts at the topmost visible row and stops below the viewport, so a tick costs as much as
    // the rows on screen, not the rows in the table.
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        const QRect rowRect = visualRect(index);
        if (rowRect.top() > viewport()->height()) {
            break;
        }
        const TableNode* row = tableModel_->node(index);
        if (!row || !row->item) {
            continue;
        }
        const FileItem& file = *row->item;
        const auto redraw = [&](TableColumn column) {
            viewport()->update(visualRect(index.siblingAtColumn(static_cast<int>(column))));
        };
        // Neither a result nor an error means the probe is still outstanding. Each test stands
        // alone: a file being sampled without info yet has both its video and its sizeAfter cells
        // redrawn.
        if (!file.info() && !file.probeError()) {
            redraw(TableColumn::video);
        }
        if (file.isSampling()) {
            redraw(TableColumn::sizeAfter);
        }
        if (file.status().is(JobStatus::Kind::uploading)) {
            redraw(TableColumn::status);
        }
    }
}

void FileTableView::keepMinimumWidth(int section) {
    if (section <= 0 || section >= tableColumnCount) {
        return;
    }
    const int minimum = tableColumns[static_cast<std::size_t>(section)].minWidth;
    // With a minimum of 50, a column dragged to 30 springs back to 50. If that resize is reported
    // as well, the second call finds 50 and stops.
    if (header()->sectionSize(section) < minimum) {
        header()->resizeSection(section, minimum);
    }
}

TableMenu::RowIDs FileTableView::targetsAt(QPoint point) const {
    const QModelIndex index = indexAt(point);
    const TableNode* row = tableModel_->node(index);
    if (!row) {
        return {};
    }
    // With rows A and B selected, a point on A gives both, a point on C gives C alone, and a point
    // below the rows gives an empty set.
    if (model_.selection().count(row->id)) {
        return model_.selection();
    }
    return {row->id};
}

QMenu* FileTableView::buildMenu(const TableMenu::RowIDs& rows, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const auto& entry : TableMenu::entries(model_, rows)) {
        if (entry.action == TableMenu::Action::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Text::q(entry.text));
        action->setEnabled(entry.enabled);
        // The rows and the action are captured by value, because the menu is used after this
        // function and its arguments are gone.
        connect(action, &QAction::triggered, this,
                [this, rows, what = entry.action] { TableMenu::run(model_, what, rows, reveal_); });
    }
    return menu;
}

void FileTableView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildMenu(targetsAt(viewport()->mapFrom(this, event->pos())), this);
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FileTableView::mousePressEvent(QMouseEvent* event) {
    // A right click opens the menu for the rows under it; it leaves the selection alone.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void FileTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    if (index.column() == static_cast<int>(TableColumn::include)) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // The checkbox is placed relative to the cell, so the option needs the cell's rectangle,
        // in the same viewport coordinates as the point.
        option.rect = visualRect(index);
        if (delegate_->checkboxRect(option, index).contains(point)) {
            // A quick second click on the checkbox is left to the normal click handling and does
            // not start the primary action; elsewhere in the include cell it does.
            QTreeView::mouseDoubleClickEvent(event);
            return;
        }
    }
    event->accept();
    TableMenu::primaryAction(model_, targetsAt(point));
}
