/*
 * Shows the application model's table to Qt as a tree of at most two levels: top rows, which are
 * folders or files, and the files inside a folder. It keeps its own copy of the row ids, which is
 * the state the view has been told about, while the cell values are looked up live in the
 * application model. A change notice is handled in a fixed order: the rows are brought in line
 * first, then outdated folder summaries are dropped, and then the touched cells are announced.
 * Summaries are computed again when a cell asks for them.
 */
#include "ui/table/FileTableModel.h"

#include "display/Fmt.h"
#include "model/FileTable.h"
#include "model/FolderProgress.h"
#include "ui/style/Text.h"
#include "ui/table/TableColumns.h"

#include <algorithm>
#include <unordered_set>

using Text::q;

namespace {

using Part = FileItem::Field;

// One bit for each column, so that a set of cells fits in one number: a column of value 3 gives 8.
constexpr std::uint32_t bit(TableColumn column) {
    return std::uint32_t{1} << static_cast<unsigned>(column);
}
// The lowest bits, one per column; 8 columns would give 255. The shift needs fewer than 32
// columns.
constexpr std::uint32_t allColumns = (std::uint32_t{1} << tableColumnCount) - 1;

// The cells of a file row that show a part of its record.
std::uint32_t fileColumns(FileParts parts, const FileItem& file) {
    // New info feeds nearly every text, so the whole row is announced and the finer rules below
    // are skipped. These rules must follow what the content classes read: a cell that starts to
    // use another part needs its bit here, or it keeps showing the old value.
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
    if (parts.has(Part::plan)) {
        columns |= bit(TableColumn::audio) | bit(TableColumn::sizeAfter) | bit(TableColumn::status);
    }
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
    // Unlike in a file row, inclusion also touches the status here, because a folder's status is
    // worked out over its files.
    if (parts.has(Part::included)) {
        columns |= bit(TableColumn::include) | bit(TableColumn::sizeAfter) | bit(TableColumn::status);
    }
    if (parts.has(Part::plan)) {
        columns |= bit(TableColumn::audio);
    }
    if (parts.has(Part::estimate)) {
        columns |= bit(TableColumn::sizeAfter);
    }
    if (parts.has(Part::status)) {
        columns |= bit(TableColumn::status);
    }
    return columns;
}

// Parts of a file that a folder row shows only in its status cell: a progress report changes just these.
bool statusOnly(FileParts parts) {
    constexpr FileParts progress{Part::status, Part::fps};
    // Adding the two progress parts leaves the set equal to them only if it held nothing else.
    // {fps} passes, {status, plan} does not, and an empty set passes too.
    parts |= progress;
    return parts == progress;
}

// Sets a flag for the lifetime of the object.
struct Following {
    // Refers to the caller's flag, which must outlive the object. The destructor clears it on each
    // way out, early returns included. It does not restore an earlier value, so two of these must
    // not be nested on one flag.
    bool& flag;
    explicit Following(bool& f) : flag(f) { flag = true; }
    ~Following() { flag = false; }
};

template <typename Row> std::unordered_map<RowID, int> positionsOf(const std::vector<Row>& rows) {
    std::unordered_map<RowID, int> result;
    result.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // With a repeated id the first position stays, since emplace does not overwrite.
        result.emplace(rows[i].id, static_cast<int>(i));
    }
    return result;
}

// Whether the rows stand in the order of `wanted` (every row is in it).
template <typename Row> bool inOrder(const std::vector<Row>& rows, const std::unordered_map<RowID, int>& wanted) {
    // Gaps are allowed, only the direction counts: with A, B, C wanted, the rows A, C are in order
    // and C, A are not. An id missing from `wanted` makes `at` throw, so missing rows have to be
    // removed beforehand.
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

template <typename Row> void orderLike(std::vector<Row>& rows, const std::unordered_map<RowID, int>& wanted) {
    // Sorts small pairs of wanted position and present index, then moves each row once, its
    // children included. As above, each id must be in `wanted`.
    std::vector<std::pair<int, std::size_t>> ranks;
    ranks.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ranks.emplace_back(wanted.at(rows[i].id), i);
    }
    std::sort(ranks.begin(), ranks.end());
    std::vector<Row> ordered;
    ordered.reserve(rows.size());
    for (const auto& rank : ranks) {
        ordered.push_back(std::move(rows[rank.second]));
    }
    rows = std::move(ordered);
}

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
        // A file still being probed has no text yet, so the cell stays empty.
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
    : QAbstractItemModel(parent), model_(model), shownActivity_(model.activity().kind()) {
    // The rows are copied before the signal is connected, so the first change is compared with a
    // real state. The index and the folder cache are sized from these rows and therefore come
    // after them.
    rows_ = modelRows();
    hasFolderRows_ = model_.hasSubfolders();
    reindex();
    connect(&observer, &ModelObserver::changed, this, &FileTableModel::changed);
}

// The internal id tells where an index belongs: 0 for a top row, otherwise the row of its folder
// plus 1. The third file of the folder in row 4 has row 2 and internal id 5. These numbers hold
// only as long as the rows stay put, so moves must go through Qt's begin and end calls or the
// persistent indexes.
QModelIndex FileTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= tableColumnCount) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(rows_.size()) ? createIndex(row, column, quintptr{0}) : QModelIndex();
    }
    // Only column 0 of a top row can have children, as Qt expects of a tree model.
    if (parent.internalId() != 0 || parent.column() != 0 || row >= rowCount(parent)) {
        return {};
    }
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex FileTableModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    // Undoes the plus 1 of `index`: an internal id of 5 leads to row 4. Parents are always named
    // by their column 0.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int FileTableModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(rows_.size());
    }
    if (parent.column() != 0 || parent.internalId() != 0) {
        return 0;
    }
    const auto row = static_cast<std::size_t>(parent.row());
    return row < rows_.size() ? static_cast<int>(rows_[row].children.size()) : 0;
}

int FileTableModel::columnCount(const QModelIndex&) const {
    return tableColumnCount;
}

// Goes from the index to the id shown in that place, and from there to the application model's
// present row. The detour is needed because that model may have changed before this one has
// followed, so its positions need not match. Returns null when the row is gone there; callers must
// check. The pointer leads into the application model's table and should not be kept over a
// change.
const TableNode* FileTableModel::node(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const Row* shown = nullptr;
    if (index.internalId() == 0) {
        shown = row < rows_.size() ? &rows_[row] : nullptr;
    } else {
        const auto parentRow = static_cast<std::size_t>(index.internalId() - 1);
        if (parentRow < rows_.size() && row < rows_[parentRow].children.size()) {
            shown = &rows_[parentRow].children[row];
        }
    }
    if (!shown) {
        return nullptr;
    }
    // The model's row of that id, wherever the model has it now.
    const FileTable& table = model_.table();
    if (const FolderID* folder = shown->id.folder()) {
        const auto at = table.locate(*folder);
        return at ? &table.nodes()[*at] : nullptr;
    }
    const FileItemPtr item = model_.item(*shown->id.file());
    if (!item) {
        return nullptr;
    }
    const auto at = table.locate(*item);
    return at ? table.node(*at) : nullptr;
}

// Answers from the map that `reindex` fills, so it is right only after that has run on the present
// rows. An unknown id gives an invalid index.
QModelIndex FileTableModel::indexOf(const RowID& id, int column) const {
    auto it = positions_.find(id);
    if (it == positions_.end()) {
        return {};
    }
    const Position& position = it->second;
    return position.parent < 0 ? createIndex(position.row, column, quintptr{0})
                               : createIndex(position.row, column, static_cast<quintptr>(position.parent + 1));
}

const FolderSummary& FileTableModel::folderSummary(const QModelIndex& index) const {
    // An index inside a folder leads to the summary of that folder. The cache has a slot for each
    // top row, and `at` throws if the row lies beyond it.
    const int row = index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId() - 1);
    const auto at = static_cast<std::size_t>(row);
    auto& slot = folderCache_.at(at);
    if (!slot) {
        // Filled on first use, so a folder that is never drawn costs nothing. `this->` is needed
        // because the parameter hides the method `index`.
        const TableNode* folder = node(this->index(row, 0));
        slot = folder ? summarize(*folder) : FolderSummary{};
        folderStatusStale_[at] = false;
    } else if (folderStatusStale_[at]) {
        const TableNode* folder = node(this->index(row, 0));
        // Only the status part is renewed; the sums and the video and audio parts stay as they
        // were. This keeps a progress report from going over them again.
        slot->status = folder ? folderStatus(*folder) : StatusContent{};
        folderStatusStale_[at] = false;
    }
    return *slot;
}

void FileTableModel::clearFolderCache(std::size_t rows) {
    // All slots are dropped together: they are found by row number, and after rows come or go the
    // same number may mean another folder.
    folderCache_.assign(rows, std::nullopt);
    folderStatusStale_.assign(rows, false);
}

StatusContent FileTableModel::folderStatus(const TableNode& folder) const {
    const auto& files = folder.folderItems;
    // The completion time is handed over as a function, so it is worked out only if the status
    // asks for it. The function refers to local names and is meant for use during this call.
    return StatusContent::ofFolder(FolderProgress(files), [&] { return model_.estimatedCompletion(files); });
}

FolderSummary FileTableModel::summarize(const TableNode& folder) const {
    FolderSummary summary;
    const auto& files = folder.folderItems;
    summary.include = IncludeContent::ofFolder(files, model_.isBusy());
    double estimateSum = 0;
    for (const auto& file : files) {
        summary.durationValue += file->durationValue();
        summary.sizeValue += file->sizeValue();
        // Duration and size before count all files, the estimate only the included ones. Of two
        // files estimated at 1 and 2 GB, with the second excluded, the folder shows 1 GB.
        if (file->included()) {
            estimateSum += file->estimateValue();
        }
    }
    summary.video = FolderVideoContent::of(files);
    summary.audio = FolderAudioSummary::of(files);
    summary.estimate = FolderEstimateContent::of(files, estimateSum);
    summary.status = folderStatus(folder);
    return summary;
}

// Answers three roles: the check state of the inclusion column, the row's path under the user
// role, and a plain text for each other column. The delegate builds its cells from the rows and
// not from these texts.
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
    // The path is the same for each column of a row, so any of its cells identifies the row.
    if (role == Qt::UserRole) {
        return q(row->id.path().string());
    }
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
            return q(summary.audio.pattern);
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
    // The rule is checked again here and not left to the delegate, so a call from elsewhere cannot
    // change a row that is disabled. The cells are not announced at this point; that is done in
    // `changed`.
    const IncludeContent content = row->item ? IncludeContent::ofFile(*row->item, model_.isBusy())
                                             : folderSummary(index).include;
    if (!content.enabled) {
        return false;
    }
    // A folder row's id stands for its files; the model changes only the analysed ones.
    model_.setIncluded({row->id}, value.value<Qt::CheckState>() == Qt::Checked);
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
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Spares the view from asking file rows for children. Folder rows lack the flag, even when
    // they have no files.
    if (row->item) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

void FileTableModel::changed(const ModelChanges& changes) {
    if (changes.set.rowsChanged || changes.has(AppModel::Field::items)) {
        // The model tells which rows came, went and moved; where it cannot (or where the rows still
        // differ afterwards) they are compared. Either way the view is never reset.
        if (changes.set.rows.reset || !applyRowChanges(changes.set.rows)) {
            followRows();
        }
        // Even with the same number of rows the files in a folder may have changed, so no summary
        // is kept.
        clearFolderCache(rows_.size());
    }
    // A scan's progress moves the activity on every update and changes no cell.
    const bool activityChanged =
        changes.has(AppModel::Field::activity) && model_.activity().kind() != shownActivity_;
    // Only the kind of activity is remembered, so progress within the same activity does not count
    // as a change.
    shownActivity_ = model_.activity().kind();
    if (activityChanged) {
        // Whether the model is busy goes into the inclusion part of each summary, so a status
        // refresh would not be enough.
        for (auto& slot : folderCache_) {
            slot.reset();
        }
    } else if (changes.has(AppModel::Field::run)) {
        // The run decides only the status part: its progress and completion time.
        folderStatusStale_.assign(folderCache_.size(), true);
    }
    if (activityChanged) {
        announceColumn(static_cast<int>(TableColumn::include));
    }
    // A file's status text depends on the pause, so the whole column is announced. That includes
    // the folder rows, which makes the narrower announcement of the other branch unnecessary.
    if (changes.has(AppModel::Field::isPaused)) {
        announceColumn(static_cast<int>(TableColumn::status));
    } else if (changes.has(AppModel::Field::run) && hasFolderRows_) {
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
            announceCells(index(row, 0), bit(TableColumn::status));
        }
    }
    if (changes.has(AppModel::Field::items)) {
        return; // every row is new: drawn from scratch
    }
    // Collects the parts by folder first, so a folder is announced once with all its changes and
    // not once for each file: 40 files making progress in one folder cause one update of its row.
    std::unordered_map<int, FileParts> foldersTouched;
    for (const auto& [id, parts] : changes.set.files) {
        auto it = positions_.find(RowID(id));
        // A changed file need not have a row here; there is then nothing to announce.
        if (it == positions_.end()) {
            continue;
        }
        // A file of a closed folder is not on screen and is drawn afresh when the folder opens; asking
        // the view for its place costs a walk over every shown row.
        if (it->second.parent < 0 || isOpen(it->second.parent)) {
            const QModelIndex rowIndex = indexOf(RowID(id));
            if (const TableNode* row = node(rowIndex); row && row->item) {
                announceCells(rowIndex, fileColumns(parts, *row->item));
            }
        }
        // Done for closed folders as well, since the folder's own row is visible and sums up the
        // hidden files.
        if (it->second.parent >= 0) {
            foldersTouched[it->second.parent] |= parts;
        }
    }
    for (const auto& [folder, parts] : foldersTouched) {
        // The summary is marked or dropped before the cells are announced, because the view may
        // read them again straight away. {status, fps} renews only the status; with an estimate
        // among the parts the whole summary goes.
        if (statusOnly(parts)) {
            folderStatusStale_[static_cast<std::size_t>(folder)] = true;
        } else {
            folderCache_[static_cast<std::size_t>(folder)].reset();
        }
        announceCells(index(folder, 0), folderColumns(parts));
    }
}

void FileTableModel::announceCells(const QModelIndex& rowIndex, std::uint32_t columns) {
    // One cell at a time: the view then repaints that cell's row only, never the whole table.
    for (int column = 0; column < tableColumnCount; ++column) {
        if (columns & (std::uint32_t{1} << static_cast<unsigned>(column))) {
            // Rebuilt with the parent of the given index, so this serves top rows and files in
            // folders alike.
            const QModelIndex cell = index(rowIndex.row(), column, rowIndex.parent());
            ++cellsChanged_;
            Q_EMIT dataChanged(cell, cell);
        }
    }
}

bool FileTableModel::isOpen(int folderRow) const {
    // A top row that is a file has no folder id and counts as closed. The row number must lie
    // within the rows.
    const FolderID* folder = rows_[static_cast<std::size_t>(folderRow)].id.folder();
    return folder && model_.expandedFolders().count(*folder) > 0;
}

void FileTableModel::announceColumn(int column) {
    if (rows_.empty()) {
        return;
    }
    // One range covers the top rows. Files in folders need ranges of their own, because the two
    // corners of a dataChanged must have the same parent.
    Q_EMIT dataChanged(index(0, column), index(static_cast<int>(rows_.size()) - 1, column));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        // Empty folders are left out, as their last row would be -1. Closed ones are left out
        // because their files are not on screen.
        if (!rows_[static_cast<std::size_t>(row)].children.empty() && isOpen(row)) {
            const QModelIndex parent = index(row, 0);
            Q_EMIT dataChanged(index(0, column, parent), index(rowCount(parent) - 1, column, parent));
        }
    }
}

std::vector<FileTableModel::Row> FileTableModel::modelRows() const {
    std::vector<Row> rows;
    const auto& nodes = model_.tableNodes();
    rows.reserve(nodes.size());
    for (const auto& node : nodes) {
        // Copies ids and nothing else, so holding the copy does not tie it to the nodes of the
        // application model, which may be replaced at any time.
        Row row{node.id, {}};
        if (node.children) {
            row.children.reserve(node.children->size());
            for (const auto& child : *node.children) {
                row.children.push_back({child.id, {}});
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Compares ids and order on both levels, not contents. It settles whether the applied steps really
// led to the rows of the application model.
bool FileTableModel::matchesModel() const {
    const auto& nodes = model_.tableNodes();
    if (nodes.size() != rows_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!(nodes[i].id == rows_[i].id)) {
            return false;
        }
        const std::size_t children = nodes[i].children ? nodes[i].children->size() : 0;
        if (children != rows_[i].children.size()) {
            return false;
        }
        for (std::size_t c = 0; c < children; ++c) {
            if (!((*nodes[i].children)[c].id == rows_[i].children[c].id)) {
                return false;
            }
        }
    }
    return true;
}

// Replays the reported steps one by one, each counted in the list as the steps before it left it.
// Before a step is carried out its numbers are checked against the list, since Qt must not be told
// of rows that do not exist. False means that the rows may be half changed and that the caller has
// to compare them.
bool FileTableModel::applyRowChanges(const RowChanges& changes) {
    const Following following(following_);
    const std::vector<Row> fresh = modelRows();
    const auto freshTop = positionsOf(fresh);
    for (const RowChange& step : changes.steps) {
        std::vector<Row>* list = &rows_;
        const std::vector<Row>* freshList = &fresh;
        QModelIndex parent;
        if (step.parent) {
            // Searched by hand, because the position map is not updated until all steps are done.
            const auto shown = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.id == RowID(*step.parent); });
            const auto wanted = freshTop.find(RowID(*step.parent));
            if (shown == rows_.end() || wanted == freshTop.end()) {
                return false;
            }
            parent = index(static_cast<int>(shown - rows_.begin()), 0);
            list = &shown->children;
            freshList = &fresh[static_cast<std::size_t>(wanted->second)].children;
        }
        const int first = static_cast<int>(step.first);
        const int count = static_cast<int>(step.count);
        switch (step.kind) {
        case RowChange::Kind::removed:
            if (count < 1 || first + count > static_cast<int>(list->size())) {
                return false;
            }
            beginRemoveRows(parent, first, first + count - 1);
            list->erase(list->begin() + first, list->begin() + first + count);
            // Cleared before Qt is told that the rows are gone: a view may ask for folder cells
            // during that signal, and the cache must then already have the new size. Files within
            // a folder do not shift the slots.
            if (!step.parent) {
                clearFolderCache(rows_.size());
            }
            endRemoveRows();
            break;
        case RowChange::Kind::inserted:
            // Insertions come last, in the order of the rows after them: they stand where the model has them.
            if (count < 1 || first > static_cast<int>(list->size()) ||
                first + count > static_cast<int>(freshList->size())) {
                return false;
            }
            beginInsertRows(parent, first, first + count - 1);
            // Copied from the final state, so a new folder arrives with its files already in it
            // and needs no further steps for them.
            list->insert(list->begin() + first, freshList->begin() + first, freshList->begin() + first + count);
            if (!step.parent) {
                clearFolderCache(rows_.size());
            }
            endInsertRows();
            break;
        case RowChange::Kind::moved: {
            const int to = static_cast<int>(step.to);
            if (first >= static_cast<int>(list->size()) || to >= static_cast<int>(list->size())) {
                return false;
            }
            if (first == to) {
                break;
            }
            // Qt names the row the moved one goes before, counted before the move.
            if (!beginMoveRows(parent, first, first, parent, to > first ? to + 1 : to)) {
                return false;
            }
            // `to` is the place after the move. Moving row 1 to 4 tells Qt 5, counted with the row
            // still in place; once it is taken out the others close up, and inserting at 4 puts it
            // right.
            Row moving = std::move((*list)[static_cast<std::size_t>(first)]);
            list->erase(list->begin() + first);
            list->insert(list->begin() + to, std::move(moving));
            endMoveRows();
            break;
        }
        }
    }
    // The steps have shifted rows without touching the map, so it is rebuilt once here and not
    // after each step.
    reindex();
    return matchesModel();
}

// Reaches the application model's rows by comparison alone, in three passes: remove, reorder,
// insert. The order matters: reordering needs each row left to be known in the new state, and
// inserting needs the old rows to be in their final order. A file that went to another folder is
// removed from one and inserted in the other, so the view treats it as a new row.
void FileTableModel::followRows() {
    const Following following(following_);
    const std::vector<Row> fresh = modelRows();
    const auto freshTop = positionsOf(fresh);

    removeMissing({}, rows_, freshTop);
    bool ordered = inOrder(rows_, freshTop);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& freshChildren = fresh[static_cast<std::size_t>(freshTop.at(rows_[i].id))].children;
        const auto wanted = positionsOf(freshChildren);
        // The removal stands before the test of the order and runs for each folder, even when an
        // earlier one has already shown that a reorder is needed.
        removeMissing(index(static_cast<int>(i), 0), rows_[i].children, wanted);
        ordered = ordered && inOrder(rows_[i].children, wanted);
    }

    if (!ordered) {
        // A new order of the same rows: the view keeps its selection and open folders through the
        // persistent indexes, which follow their rows here.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read only after layoutAboutToBeChanged, because views may create persistent indexes in
        // answer to that signal.
        const QModelIndexList before = persistentIndexList();
        std::vector<std::pair<std::optional<RowID>, int>> keys;
        keys.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& persistent : before) {
            const Row* row = nullptr;
            const auto at = static_cast<std::size_t>(persistent.row());
            // The places are turned into ids while the rows still have their old order; afterwards
            // the same numbers would lead to other rows.
            if (persistent.internalId() == 0) {
                row = at < rows_.size() ? &rows_[at] : nullptr;
            } else if (const auto up = static_cast<std::size_t>(persistent.internalId() - 1); up < rows_.size()) {
                row = at < rows_[up].children.size() ? &rows_[up].children[at] : nullptr;
            }
            keys.emplace_back(row ? std::optional<RowID>(row->id) : std::nullopt, persistent.column());
        }
        orderLike(rows_, freshTop);
        for (auto& row : rows_) {
            // The children's order is looked up by the folder's id, so it does not matter that the
            // folders themselves have just moved.
            orderLike(row.children, positionsOf(fresh[static_cast<std::size_t>(freshTop.at(row.id))].children));
        }
        // Needed before the next loop, which finds the new places by id through the map.
        reindex();
        QModelIndexList after;
        after.reserve(before.size());
        for (const auto& [id, column] : keys) {
            // Entries are paired by position with `before`, so an index without a row also gets
            // one, an invalid one, and is not skipped.
            after.push_back(id ? indexOf(*id, column) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        clearFolderCache(rows_.size());
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // From here on the top rows match `fresh` one to one, which lets the loop use the same number
    // for both. Folders just inserted brought their files along, and nothing is added to them.
    insertMissing({}, rows_, fresh);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        insertMissing(index(static_cast<int>(i), 0), rows_[i].children, fresh[i].children);
    }
    hasFolderRows_ = model_.hasSubfolders();
    reindex();
}

void FileTableModel::removeMissing(const QModelIndex& parent, std::vector<Row>& rows,
                                   const std::unordered_map<RowID, int>& wanted) {
    // Goes from the end to the start, so a removal does not shift the rows still to be looked at.
    // Neighbours go in one step: of A, x, y, B, z with A and B wanted, first row 4 is removed,
    // then rows 1 to 2.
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
        beginRemoveRows(parent, first, end - 1);
        rows.erase(rows.begin() + first, rows.begin() + end);
        if (!parent.isValid()) {
            clearFolderCache(rows.size());
        }
        endRemoveRows();
        end = first;
    }
}

void FileTableModel::insertMissing(const QModelIndex& parent, std::vector<Row>& rows, const std::vector<Row>& fresh) {
    // `rows` holds a part of `fresh` in its order: each new row goes in where `fresh` has it.
    std::unordered_set<RowID> present;
    present.reserve(rows.size());
    for (const auto& row : rows) {
        present.insert(row.id);
    }
    // Up to `i`, both lists are the same, so a position in `fresh` is also the right place in
    // `rows`. With A, D present and A, b, c, D, e wanted, rows 1 to 2 go in first, then row 4.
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
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), fresh.begin() + static_cast<std::ptrdiff_t>(i),
                    fresh.begin() + static_cast<std::ptrdiff_t>(j));
        if (!parent.isValid()) {
            clearFolderCache(rows.size());
        }
        endInsertRows();
        // Skips the rows just added, so `present` need not learn about them.
        i = j;
    }
}

void FileTableModel::reindex() {
    positions_.clear();
    positions_.reserve(model_.items().size() + rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A parent of -1 marks a top row; a file in a folder stores the folder's row. Must run
        // after any change of the rows, or `indexOf` leads to old places.
        positions_[rows_[i].id] = {-1, static_cast<int>(i)};
        for (std::size_t c = 0; c < rows_[i].children.size(); ++c) {
            positions_[rows_[i].children[c].id] = {static_cast<int>(i), static_cast<int>(c)};
        }
    }
    // Only a differing number of rows resets the cache here. After a reorder the number is the
    // same, so whoever moves rows must clear it separately.
    if (folderCache_.size() != rows_.size()) {
        clearFolderCache(rows_.size());
    }
}
