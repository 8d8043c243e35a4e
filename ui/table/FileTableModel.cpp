/*
 * Keeps a copy of the app model's rows, at most two levels deep, and turns its reported changes
 * into narrow Qt model signals. Three structures have to stay in step: rows_, positions_, which
 * finds a row by its id, and folderCache_, with one summary slot per top row, filled on demand.
 * changed() is the way in: followRows() first brings the rows up to date, then the cells showing
 * changed parts are announced, which needs current positions. Clicks go the other way: setData()
 * writes to the app model alone and changes nothing here.
 */
#include "ui/table/FileTableModel.h"

#include "display/Fmt.h"
#include "model/FolderProgress.h"
#include "ui/Text.h"
#include "ui/table/TableColumns.h"

#include <algorithm>
#include <unordered_set>

using Text::q;

namespace {

using Part = FileItem::Field;

// One bit per column, so that several changed parts can be joined with `|` and each cell is still
// announced once.
constexpr std::uint32_t bit(TableColumn column) {
    return std::uint32_t{1} << static_cast<unsigned>(column);
}
// With 8 columns this is 256 - 1 = 255, the lowest 8 bits set. The column count has to stay below
// 32 for the shift to be valid.
constexpr std::uint32_t allColumns = (std::uint32_t{1} << tableColumnCount) - 1;

// The cells of a file row that show a part of its record.
std::uint32_t fileColumns(FileParts parts, const FileItem& file) {
    if (parts.has(Part::info)) {
        return allColumns;
    }
    std::uint32_t columns = 0;
    if (parts.has(Part::url)) {
        columns |= bit(TableColumn::name);
    }
    if (parts.has(Part::probeError)) {
        columns |= bit(TableColumn::include) | bit(TableColumn::video) | bit(TableColumn::status);
    }
    if (parts.has(Part::included)) {
        columns |= bit(TableColumn::include) | bit(TableColumn::sizeAfter);
    }
    // The plan reaches the size after as well: a plan with nothing to do replaces the percentage
    // there by "nichts zu tun".
    if (parts.has(Part::plan)) {
        columns |= bit(TableColumn::audio) | bit(TableColumn::sizeAfter) | bit(TableColumn::status);
    }
    // The busy indicator of a running measurement sits in the same cell as the estimate.
    if (parts.has(Part::estimate) || parts.has(Part::isSampling)) {
        columns |= bit(TableColumn::sizeAfter);
    }
    if (parts.has(Part::status)) {
        columns |= bit(TableColumn::status);
        // An excluded file shows its size after only once it is done.
        if (!file.included()) {
            columns |= bit(TableColumn::sizeAfter);
        }
    }
    if (parts.has(Part::fps) || parts.has(Part::mayBeIncomplete)) {
        columns |= bit(TableColumn::status);
    }
    return columns;
}

// The cells of a folder row that sum up a part of its files' records.
std::uint32_t folderColumns(FileParts parts) {
    if (parts.has(Part::info)) {
        return allColumns;
    }
    std::uint32_t columns = 0;
    // A folder's estimate sums its included files only, so a single toggle changes the figure.
    if (parts.has(Part::included)) {
        columns |= bit(TableColumn::include) | bit(TableColumn::sizeAfter) | bit(TableColumn::status);
    }
    // Unlike in a file row, the size after does not depend on the plan: the folder's change is
    // computed from the sums alone.
    if (parts.has(Part::plan)) {
        columns |= bit(TableColumn::audio);
    }
    // A running measurement is left out, as a folder cell has no busy indicator.
    if (parts.has(Part::estimate)) {
        columns |= bit(TableColumn::sizeAfter);
    }
    if (parts.has(Part::status)) {
        columns |= bit(TableColumn::status);
    }
    return columns;
}

// Whether the changed parts feed a key the rows are sorted by.
bool orderMayChange(const ModelChanges& changes, const TableSortOrder& order, bool folderRows) {
    // Every key counts, not just the first, since a later one decides between rows equal in the
    // earlier ones. True means only that the order may differ; followRows() finds out whether it
    // does.
    for (const auto& comparator : order) {
        switch (comparator.key) {
        case TableSortComparator::Key::sortName:
            if (changes.hasFilePart(Part::url)) {
                return true;
            }
            break;
        case TableSortComparator::Key::durationValue:
        case TableSortComparator::Key::sizeValue:
            if (changes.hasFilePart(Part::info)) {
                return true;
            }
            break;
        // Inclusion matters for folder rows only: toggling a file changes its folder's sum and can
        // move the folder, while the file's own estimate stays.
        case TableSortComparator::Key::estimateValue:
            if (changes.hasFilePart(Part::estimate) || changes.hasFilePart(Part::info) ||
                (folderRows && changes.hasFilePart(Part::included))) {
                return true;
            }
            break;
        }
    }
    return false;
}

// The map serves two questions: whether an id is still wanted, and at which place.
std::unordered_map<RowID, int> positionsOf(const std::vector<TableNode>& rows) {
    std::unordered_map<RowID, int> result;
    result.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        result.emplace(rows[i].id, static_cast<int>(i));
    }
    return result;
}

// Whether the rows stand in the order of `wanted` (every row is in it).
bool inOrder(const std::vector<TableNode>& rows, const std::unordered_map<RowID, int>& wanted) {
    // Gaps are fine: rows at the wanted places 0, 2 and 5 are in order, the rows between them are
    // still to be inserted. at() throws for an id that is not wanted, so removeMissing() has to
    // run before.
    int last = -1;
    for (const auto& row : rows) {
        const int position = wanted.at(row.id);
        if (position < last) {
            return false;
        }
        last = position;
    }
    return true;
}

// Sorts pairs of wanted place and present index, then moves each row once. Rows A, B, C wanted at
// 2, 0, 1 give (2,0), (0,1), (1,2), sorted (0,1), (1,2), (2,0), and so B, C, A. As in inOrder(),
// every id must be in `wanted`.
void orderLike(std::vector<TableNode>& rows, const std::unordered_map<RowID, int>& wanted) {
    std::vector<std::pair<int, std::size_t>> ranks;
    ranks.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ranks.emplace_back(wanted.at(rows[i].id), i);
    }
    std::sort(ranks.begin(), ranks.end());
    std::vector<TableNode> ordered;
    ordered.reserve(rows.size());
    for (const auto& rank : ranks) {
        ordered.push_back(std::move(rows[rank.second]));
    }
    rows = std::move(ordered);
}

// The pointer leads into `fresh` and ends with it, or when `fresh` is moved from; null if the id
// is not there.
const TableNode* folderIn(const std::vector<TableNode>& fresh, const std::unordered_map<RowID, int>& at,
                          const RowID& id) {
    auto it = at.find(id);
    return it == at.end() ? nullptr : &fresh[static_cast<std::size_t>(it->second)];
}

// Whether both hold the same rows, in whatever order.
bool sameRows(const std::vector<TableNode>& rows, const std::vector<TableNode>& fresh) {
    // Comparing counts is enough once removeMissing() has run: what is left is a part of `fresh`,
    // and a part of the same size is the whole. The children are summed over all folders because
    // the two lists may be in different orders.
    if (rows.size() != fresh.size()) {
        return false;
    }
    std::size_t rowsChildren = 0;
    std::size_t freshChildren = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rowsChildren += rows[i].children ? rows[i].children->size() : 0;
        freshChildren += fresh[i].children ? fresh[i].children->size() : 0;
    }
    return rowsChildren == freshChildren;
}

// The plain text behind the video cell; empty while the file is still being probed.
std::string videoText(const FileItem& file) {
    const VideoContent content = VideoContent::of(file);
    switch (content.kind) {
    case VideoContent::Kind::facts:
        return content.codec + " " + content.resolution;
    case VideoContent::Kind::noVideo:
        return "kein Video";
    case VideoContent::Kind::unreadable:
        return "nicht lesbar";
    case VideoContent::Kind::probing:
        break;
    }
    return {};
}

Qt::CheckState checkState(IncludeContent::State state) {
    switch (state) {
    case IncludeContent::State::on:
        return Qt::Checked;
    case IncludeContent::State::mixed:
        return Qt::PartiallyChecked;
    case IncludeContent::State::off:
        break;
    }
    return Qt::Unchecked;
}

} // namespace

FileTableModel::FileTableModel(AppModel& model, ModelObserver& observer, QObject* parent)
    : QAbstractItemModel(parent), model_(model) {
    // The rows are taken over before the signal is connected, so the first change meets a filled
    // model. reindex() also gives folderCache_ its size.
    rows_ = model_.tableNodes();
    hasFolderRows_ = model_.hasSubfolders() && model_.rootURL().has_value();
    reindex();
    connect(&observer, &ModelObserver::changed, this, &FileTableModel::changed);
}

// The internal id tells the levels apart: 0 for a top row, else the parent's row plus 1. The child
// in row 4 of the folder in row 2 gets row 4 and id 3. The plus 1 keeps children of the folder in
// row 0 distinct from top rows.
QModelIndex FileTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= tableColumnCount) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(rows_.size()) ? createIndex(row, column, quintptr{0}) : QModelIndex();
    }
    // Children hang on column 0 of a top row only, and a child has none of its own.
    if (parent.internalId() != 0 || parent.column() != 0 || row >= rowCount(parent)) {
        return {};
    }
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex FileTableModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    // Undoes the plus 1 of index(): id 3 leads back to top row 2. Parents are always given in
    // column 0, as Qt's views expect.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int FileTableModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(rows_.size());
    }
    if (parent.column() != 0 || parent.internalId() != 0) {
        return 0;
    }
    const TableNode* folder = node(parent);
    return folder && folder->children ? static_cast<int>(folder->children->size()) : 0;
}

int FileTableModel::columnCount(const QModelIndex&) const {
    return tableColumnCount;
}

// Gives null for an invalid index, one of another model, whose internal id would mean something
// else, and a row number beyond the present rows. The pointer leads into rows_ and holds until
// followRows() changes them.
const TableNode* FileTableModel::node(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (index.internalId() == 0) {
        return row < rows_.size() ? &rows_[row] : nullptr;
    }
    const auto parentRow = static_cast<std::size_t>(index.internalId() - 1);
    if (parentRow >= rows_.size() || !rows_[parentRow].children || row >= rows_[parentRow].children->size()) {
        return nullptr;
    }
    return &(*rows_[parentRow].children)[row];
}

// Goes by positions_, so it is right only after reindex() has run for the present rows. An unknown
// id gives an invalid index.
QModelIndex FileTableModel::indexOf(const RowID& id, int column) const {
    auto it = positions_.find(id);
    if (it == positions_.end()) {
        return {};
    }
    const Position& position = it->second;
    return position.parent < 0 ? createIndex(position.row, column, quintptr{0})
                               : createIndex(position.row, column, static_cast<quintptr>(position.parent + 1));
}

// The index of a child leads to the summary of its folder. The summary is computed at the first
// request and kept until its slot is reset, and the reference lasts no longer than that. The index
// has to be one that node() accepts; at() throws for a row outside the cache.
const FolderSummary& FileTableModel::folderSummary(const QModelIndex& index) const {
    const int row = index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId() - 1);
    auto& slot = folderCache_.at(static_cast<std::size_t>(row));
    if (!slot) {
        slot = summarize(rows_.at(static_cast<std::size_t>(row)));
    }
    return *slot;
}

// Duration and size before cover all files, the estimate only the included ones. Take analysed
// files of 100 and 50 with estimates of 60 and 30, the second excluded: the size before shows 150,
// the size after 60, and the change is measured from 100 to 60. Besides the files this reads
// whether the app is busy and when it expects to finish, so changed() must drop the summaries when
// those change.
FolderSummary FileTableModel::summarize(const TableNode& folder) const {
    FolderSummary summary;
    const auto& files = folder.folderItems;
    summary.include = IncludeContent::ofFolder(files, model_.isBusy());
    double estimateSum = 0;
    for (const auto& file : files) {
        summary.durationValue += file->durationValue();
        summary.sizeValue += file->sizeValue();
        if (file->included()) {
            estimateSum += file->estimateValue();
        }
    }
    summary.video = FolderVideoContent::of(files);
    summary.audio = FolderAudioSummary::of(files);
    summary.estimate = FolderEstimateContent::of(files, estimateSum);
    // The completion time is passed as a function, leaving it to ofFolder() whether it is worked
    // out. It captures `files` by reference and must not outlive this call.
    summary.status = StatusContent::ofFolder(FolderProgress(files), [&] { return model_.estimatedCompletion(files); });
    return summary;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const {
    const TableNode* row = node(index);
    if (!row) {
        return {};
    }
    const auto column = static_cast<TableColumn>(index.column());
    if (role == Qt::CheckStateRole && column == TableColumn::include) {
        return row->item ? (row->item->included() ? Qt::Checked : Qt::Unchecked)
                         : checkState(folderSummary(index).include.state);
    }
    // Every column of a row answers this role with the path of the row's id.
    if (role == Qt::UserRole) {
        return q(row->id.path().string());
    }
    // These texts follow the same branches as the delegate's block(), which draws its own pieces
    // and clears the text taken from here.
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (!row->item) {
        const FolderSummary& summary = folderSummary(index);
        switch (column) {
        case TableColumn::name:
            return q(row->folderName);
        case TableColumn::duration:
            return q(Fmt::duration(summary.durationValue));
        case TableColumn::video:
            return summary.video.empty ? QString() : q(summary.video.codecs + " " + summary.video.classes);
        case TableColumn::audio:
            return summary.audio.representative ? q(TrackChips::pattern(*summary.audio.representative)) : QString();
        case TableColumn::sizeBefore:
            return q(sizeBeforeText(summary.sizeValue));
        case TableColumn::sizeAfter:
            return q(summary.estimate.size);
        case TableColumn::status:
            return q(summary.status.text);
        case TableColumn::include:
            break;
        }
        return {};
    }
    const FileItem& file = *row->item;
    switch (column) {
    case TableColumn::name:
        return q(file.name());
    case TableColumn::duration:
        return q(Fmt::clock(file.durationValue()));
    case TableColumn::video:
        return q(videoText(file));
    case TableColumn::audio:
        return file.plan() ? q(TrackChips::pattern(*file.plan())) : QString();
    case TableColumn::sizeBefore:
        return q(sizeBeforeText(file.sizeValue()));
    case TableColumn::sizeAfter:
        return q(EstimateContent::of(file).size);
    case TableColumn::status:
        return q(StatusContent::ofFile(file, model_.isPaused()).text);
    case TableColumn::include:
        break;
    }
    return {};
}

bool FileTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TableNode* row = node(index);
    if (!row || role != Qt::CheckStateRole || index.column() != static_cast<int>(TableColumn::include)) {
        return false;
    }
    const IncludeContent content = row->item ? IncludeContent::ofFile(*row->item, model_.isBusy())
                                             : folderSummary(index).include;
    // Checked here too, because the delegate passes on clicks on a disabled box.
    if (!content.enabled) {
        return false;
    }
    // A folder row's id stands for its files; the model changes only the analysed ones.
    model_.setIncluded({row->id}, value.value<Qt::CheckState>() == Qt::Checked);
    // True means that the request was handed on. No dataChanged goes out here; the cells are
    // announced once the observer reports the change. Any value but Qt::Checked, the partial state
    // included, excludes the files.
    return true;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= tableColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(tableColumns[static_cast<std::size_t>(section)].title);
    }
    return {};
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const {
    const TableNode* row = node(index);
    if (!row) {
        return Qt::NoItemFlags;
    }
    // Qt::ItemIsUserCheckable is not needed for the checkbox, as the delegate handles the click
    // and calls setData() itself.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Tells a view that it need not ask a file row for children.
    if (row->item) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

void FileTableModel::changed(const ModelChanges& changes) {
    const bool structural = changes.has(AppModel::Field::items) || changes.has(AppModel::Field::sortOrder) ||
                            changes.has(AppModel::Field::rootURL) ||
                            orderMayChange(changes, model_.sortOrder(), hasFolderRows_);
    // Has to come first: everything below looks rows up in positions_ and numbers cache slots by
    // top row.
    if (structural) {
        followRows();
    }
    // Summaries depend on these two beyond the files' own records. They are dropped before any
    // cell is announced, or a view asking at once would get the old values.
    if (changes.has(AppModel::Field::activity) || changes.has(AppModel::Field::run)) {
        for (auto& slot : folderCache_) {
            slot.reset();
        }
    }
    if (changes.has(AppModel::Field::activity)) {
        announceColumn(static_cast<int>(TableColumn::include));
    }
    // Announces the status of files and folders alike, so the narrower branch for a run is not
    // needed as well.
    if (changes.has(AppModel::Field::isPaused)) {
        announceColumn(static_cast<int>(TableColumn::status));
    } else if (changes.has(AppModel::Field::run) && hasFolderRows_) {
        // A run shifts the expected completion in the folder summaries; file rows inside folders
        // are announced through their own changed parts.
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
            announceCells(index(row, 0), bit(TableColumn::status));
        }
    }
    if (changes.has(AppModel::Field::items)) {
        return; // every row is new: drawn from scratch
    }
    // Collects the parts per folder first: 50 changed files in one folder lead to one announcement
    // of its cells, not 50.
    std::unordered_map<int, FileParts> foldersTouched;
    for (const auto& [id, parts] : changes.set.files) {
        auto it = positions_.find(RowID(id));
        // A changed file without a row in the table has nothing to repaint.
        if (it == positions_.end()) {
            continue;
        }
        const QModelIndex rowIndex = indexOf(RowID(id));
        if (const TableNode* row = node(rowIndex); row && row->item) {
            announceCells(rowIndex, fileColumns(parts, *row->item));
        }
        if (it->second.parent >= 0) {
            foldersTouched[it->second.parent] |= parts;
        }
    }
    for (const auto& [folder, parts] : foldersTouched) {
        // Reset before announcing, so that the cells are drawn from a new sum.
        folderCache_[static_cast<std::size_t>(folder)].reset();
        announceCells(index(folder, 0), folderColumns(parts));
    }
}

void FileTableModel::announceCells(const QModelIndex& rowIndex, std::uint32_t columns) {
    // One cell at a time: the view then repaints that cell's row only, never the whole table.
    for (int column = 0; column < tableColumnCount; ++column) {
        if (columns & (std::uint32_t{1} << static_cast<unsigned>(column))) {
            // Only the row and the parent of `rowIndex` are used, so it may stand in any column.
            const QModelIndex cell = index(rowIndex.row(), column, rowIndex.parent());
            ++cellsChanged_;
            Q_EMIT dataChanged(cell, cell);
        }
    }
}

// A dataChanged range must lie under a single parent, so the top rows get one signal and each
// folder with children another.
void FileTableModel::announceColumn(int column) {
    if (rows_.empty()) {
        return;
    }
    Q_EMIT dataChanged(index(0, column), index(static_cast<int>(rows_.size()) - 1, column));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        // An empty folder is passed over, as its last row would be -1 and the range invalid.
        if (rows_[static_cast<std::size_t>(row)].children && !rows_[static_cast<std::size_t>(row)].children->empty()) {
            const QModelIndex parent = index(row, 0);
            Q_EMIT dataChanged(index(0, column, parent), index(rowCount(parent) - 1, column, parent));
        }
    }
}

// Brings rows_ to the app model's rows in steps a view can follow: remove what is gone, reorder
// what stays, insert what is new. From A, B, C to C, D, A: B goes, leaving A, C; these become C,
// A; D goes in at 1. The steps cannot be swapped, since ordering looks up every remaining id in
// `fresh` and inserting needs the remaining rows in their final order.
void FileTableModel::followRows() {
    following_ = true;
    struct Done {
        bool& flag;
        // Clears the flag on every way out, the early return below included.
        ~Done() { flag = false; }
    } done{following_};
    std::vector<TableNode> fresh = model_.tableNodes();
    const auto freshTop = positionsOf(fresh);

    // Top rows go first: each folder left is then in `fresh`, and the lookup in the loop finds it.
    removeMissing({}, rows_, freshTop);
    bool ordered = inOrder(rows_, freshTop);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].children) {
            continue;
        }
        // Found by id, not by row number, as the two lists may still differ in order.
        const TableNode* folder = folderIn(fresh, freshTop, rows_[i].id);
        const auto freshChildren = positionsOf(*folder->children);
        removeMissing(index(static_cast<int>(i), 0), *rows_[i].children, freshChildren);
        // Once something is out of order the comparison is skipped, but the removal above still
        // runs for every folder.
        ordered = ordered && inOrder(*rows_[i].children, freshChildren);
    }

    if (!ordered) {
        // A new order of the same rows: the view keeps its selection and open folders through the
        // persistent indexes, which follow their rows here.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read after the signal, because views and selection models may create persistent indexes
        // in answer to it.
        const QModelIndexList before = persistentIndexList();
        std::vector<std::pair<std::optional<RowID>, int>> keys;
        keys.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& persistent : before) {
            const TableNode* row = node(persistent);
            // The id is noted rather than the index, whose row numbers, for a child also its
            // folder's, mean other rows after the move.
            keys.emplace_back(row ? std::optional<RowID>(row->id) : std::nullopt, persistent.column());
        }
        const bool complete = sameRows(rows_, fresh);
        if (complete) {
            // Nothing comes or goes (a new sort order): the model's rows are the new order.
            rows_ = std::move(fresh);
        } else {
            orderLike(rows_, freshTop);
            for (auto& row : rows_) {
                if (row.children) {
                    orderLike(*row.children, positionsOf(*folderIn(fresh, freshTop, row.id)->children));
                }
            }
        }
        // Has to run before the indexOf() calls below, which would otherwise give the old places.
        reindex();
        QModelIndexList after;
        after.reserve(before.size());
        for (const auto& [id, column] : keys) {
            after.push_back(id ? indexOf(*id, column) : QModelIndex());
        }
        // Both lists pair up entry by entry; an index that named no row is replaced by an invalid
        // one.
        changePersistentIndexList(before, after);
        // Slots go by row number, so a kept summary would now show up in another folder's row.
        // Emptied before layoutChanged, as a view may ask for cells at once.
        folderCache_.assign(rows_.size(), std::nullopt);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        // Nothing is left to insert, and `fresh` has been moved from, so the steps below must not
        // run.
        if (complete) {
            hasFolderRows_ = model_.hasSubfolders() && model_.rootURL().has_value();
            return;
        }
    }

    // With the top rows complete, row i is the same in both lists, which the loop relies on. A new
    // folder arrives with its children, so the loop finds nothing to add there.
    insertMissing({}, rows_, fresh);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].children && fresh[i].children) {
            insertMissing(index(static_cast<int>(i), 0), *rows_[i].children, *fresh[i].children);
        }
    }
    // Same rows in the same places now; take the new values (sums, names) as they are.
    rows_ = std::move(fresh);
    hasFolderRows_ = model_.hasSubfolders() && model_.rootURL().has_value();
    // positions_ has described the old rows since the first removal; indexOf() holds good again
    // from here.
    reindex();
    // Needed even when the number of rows is the same, since the values taken over may differ and
    // reindex() leaves such a cache alone.
    folderCache_.assign(rows_.size(), std::nullopt);
}

// Works from the end, so that a removal does not shift the rows still to be looked at, and takes
// neighbours out in one signal. With A, B, C, D and only A and D wanted, D is kept, C and B go as
// rows 1 to 2, then A is kept.
void FileTableModel::removeMissing(const QModelIndex& parent, std::vector<TableNode>& rows,
                                   const std::unordered_map<RowID, int>& wanted) {
    int end = static_cast<int>(rows.size());
    while (end > 0) {
        if (wanted.count(rows[static_cast<std::size_t>(end - 1)].id)) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !wanted.count(rows[static_cast<std::size_t>(first - 1)].id)) {
            --first;
        }
        // Qt takes the last row inclusively, erase() exclusively, hence end - 1 here and end
        // below.
        beginRemoveRows(parent, first, end - 1);
        rows.erase(rows.begin() + first, rows.begin() + end);
        // Only top rows have slots. The cache gets its new size before endRemoveRows(), since a
        // view may ask for a summary during that signal.
        if (!parent.isValid()) {
            folderCache_.assign(rows.size(), std::nullopt);
        }
        endRemoveRows();
        end = first;
    }
}

void FileTableModel::insertMissing(const QModelIndex& parent, std::vector<TableNode>& rows,
                                   std::vector<TableNode>& fresh) {
    // `rows` holds a part of `fresh` in its order: each new row goes in where `fresh` has it.
    std::unordered_set<RowID> present;
    present.reserve(rows.size());
    for (const auto& row : rows) {
        present.insert(row.id);
    }
    // Up to `i` both lists are equal, so `i` is the place to copy from as well as to insert at.
    // With C, A against C, D, A the run is i = 1, j = 2, and D goes in as row 1.
    std::size_t i = 0;
    while (i < fresh.size()) {
        if (present.count(fresh[i].id)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < fresh.size() && !present.count(fresh[j].id)) {
            ++j;
        }
        beginInsertRows(parent, static_cast<int>(i), static_cast<int>(j - 1));
        // Copied, not moved: followRows() still needs `fresh` whole for the children and for the
        // final takeover.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), fresh.begin() + static_cast<std::ptrdiff_t>(i),
                    fresh.begin() + static_cast<std::ptrdiff_t>(j));
        if (!parent.isValid()) {
            folderCache_.assign(rows.size(), std::nullopt);
        }
        endInsertRows();
        i = j;
    }
}

void FileTableModel::reindex() {
    positions_.clear();
    positions_.reserve(model_.items().size() + rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A parent of -1 marks a top row; a child gets the row of its folder.
        positions_[rows_[i].id] = {-1, static_cast<int>(i)};
        if (rows_[i].children) {
            for (std::size_t c = 0; c < rows_[i].children->size(); ++c) {
                positions_[(*rows_[i].children)[c].id] = {static_cast<int>(i), static_cast<int>(c)};
            }
        }
    }
    // Emptied only when the number of top rows has changed. With the same number the old summaries
    // stay, so whoever reorders rows or takes over new values has to reset the cache too.
    if (folderCache_.size() != rows_.size()) {
        folderCache_.assign(rows_.size(), std::nullopt);
    }
}
