#pragma once

#include "model/AppModel.h"
#include "ui/shell/ModelObserver.h"
#include "ui/table/EstimateContent.h"
#include "ui/table/IncludeContent.h"
#include "ui/table/StatusContent.h"
#include "ui/table/TrackChips.h"
#include "ui/table/VideoContent.h"

#include <QAbstractItemModel>

#include <optional>
#include <unordered_map>
#include <vector>

// What a folder row shows, worked out once per change of its files instead of at every drawing.
struct FolderSummary {
    IncludeContent include;
    double durationValue = 0;
    std::int64_t sizeValue = 0;
    FolderVideoContent video;
    FolderAudioSummary audio;
    FolderEstimateContent estimate;
    StatusContent status;
};

// The file table's rows as a Qt item model: folder rows at the top level with their files as
// children, or a flat list of files. The model orders the rows; this one only follows, and tells the
// view about every row that came, went or moved, and every cell whose content changed, so that the
// view keeps its selection, open folders and scroll position through a conversion run.
class FileTableModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    FileTableModel(AppModel& model, ModelObserver& observer, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    AppModel& appModel() const { return model_; }
    // The row at `index` (any column); null for an invalid index.
    const TableNode* node(const QModelIndex& index) const;
    // The row of an id, in `column`; invalid when no row has it.
    QModelIndex indexOf(const RowID& id, int column = 0) const;
    // The folder row's content; only for folder rows.
    const FolderSummary& folderSummary(const QModelIndex& index) const;
    bool hasFolderRows() const { return hasFolderRows_; }
    // Rows are being brought in line with the model's: selection changes meanwhile are not the user's.
    bool isFollowing() const { return following_; }

    // Single cells announced as changed so far (for measurements).
    std::size_t cellsChanged() const { return cellsChanged_; }

private:
    struct Position {
        int parent = -1; // the folder row, or -1 at the top level
        int row = 0;
    };
    // The rows as the view knows them: the model's rows are read through these ids, so that the view
    // sees a row come, go or move only when this model says so.
    struct Row {
        RowID id;
        std::vector<Row> children; // a folder row's file rows
    };

    void changed(const ModelChanges& changes);
    // Applies the model's report of rows that came, went and moved; false when the rows still differ
    // from the model's afterwards.
    bool applyRowChanges(const RowChanges& rows);
    // Brings the rows in line with the model's by comparing them, announcing what came, went and
    // moved (a new order as a layout change, never a reset).
    void followRows();
    bool matchesModel() const;
    std::vector<Row> modelRows() const;
    void removeMissing(const QModelIndex& parent, std::vector<Row>& rows, const std::unordered_map<RowID, int>& wanted);
    void insertMissing(const QModelIndex& parent, std::vector<Row>& rows, const std::vector<Row>& fresh);
    void reindex();
    void announceCells(const QModelIndex& rowIndex, std::uint32_t columns);
    void announceColumn(int column);
    // Whether the folder in this top-level row shows its files.
    bool isOpen(int folderRow) const;
    FolderSummary summarize(const TableNode& folder) const;
    void clearFolderCache(std::size_t rows);
    // The status part alone: what a file's progress or the run's changes.
    StatusContent folderStatus(const TableNode& folder) const;

    AppModel& model_;
    std::vector<Row> rows_;
    std::unordered_map<RowID, Position> positions_;
    bool hasFolderRows_ = false;
    bool following_ = false;
    mutable std::vector<std::optional<FolderSummary>> folderCache_;
    // Folder rows whose cached summary is right but for its status part.
    mutable std::vector<bool> folderStatusStale_;
    std::size_t cellsChanged_ = 0;
    // The kind of activity the rows were drawn for: they show whether the model works and whether it
    // converts, not how far a scan has come.
    Activity::Kind shownActivity_;
};
