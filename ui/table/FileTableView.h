#pragma once

#include "model/AppModel.h"
#include "ui/shell/ModelObserver.h"
#include "ui/table/TableMenu.h"

#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <set>

class FileDetailSheet;
class FileTableDelegate;
class FileTableModel;
class QMenu;
class TableHeader;

// The file table of the main window. It keeps nothing of its own: the rows, the selection, the sort
// order, the open folders and the file of the detail sheet are the model's, written back when the
// user changes them and followed when the model does.
class FileTableView final : public QTreeView {
    Q_OBJECT
public:
    FileTableView(AppModel& model, ModelObserver& observer, TableMenu::Reveal reveal, QWidget* parent = nullptr);
    ~FileTableView() override;

    FileTableModel& tableModel() const { return *tableModel_; }
    FileTableDelegate& delegate() const { return *delegate_; }
    TableHeader& tableHeader() const { return *header_; }
    // The open detail sheet, or null.
    FileDetailSheet* detailSheet() const;

    // The rows a context menu or a double-click at `point` (viewport coordinates) acts on.
    TableMenu::RowIDs targetsAt(QPoint point) const;
    // The context menu for those rows, not yet shown.
    QMenu* buildMenu(const TableMenu::RowIDs& rows, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void modelChanged(const ModelChanges& changes);
    void headerClicked(int section);
    void followSortOrder();
    void followSelection();
    void followExpansion();
    void followDetailItem();
    void followShape();
    void selectionEdited();
    // A column dragged narrower than its minimum goes back to it.
    void keepMinimumWidth(int section);
    // Sets every column to a width that shows its title with the sort arrow and, for "Status", its
    // widest states; where those are wider than the table, the columns give way (the name first) so
    // that "Status" stays in sight, the others no narrower than the widest content they have shown,
    // and only the sorted column keeps room for the arrow. A column the user resized keeps its width;
    // the last column takes what is left of the table's width.
    void fitColumns();
    // Fits the columns once the present drawing is done: a cell drawn wider than any before.
    void refitSoon();
    void forgetContentWidths();
    // Redraws the visible cells that show work without a known end (probing, uploading, sampling).
    void animate();

    AppModel& model_;
    ModelObserver& observer_;
    TableMenu::Reveal reveal_;
    FileTableModel* tableModel_;
    FileTableDelegate* delegate_;
    TableHeader* header_;
    std::set<int> resizedByHand_;
    QPointer<FileDetailSheet> sheet_;
    QTimer animation_;
    bool following_ = false; // applying the model's state: the view's signals are not the user's
    bool refitPending_ = false;
    bool fitting_ = false; // the columns' widths are being set: no section is resized by hand
};
