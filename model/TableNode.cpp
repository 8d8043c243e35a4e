/*
 * Builds table rows and sorts them. A row copies the values it is sorted by when it is made, a
 * folder row as sums over its files; the sort works on those copies and, for names, on collation
 * keys gathered beforehand. It orders indexes first and moves the rows once at the end.
 */
#include "model/TableNode.h"

#include "platform/Text.h"

#include <algorithm>
#include <numeric>

TableNode::TableNode(const FileItemPtr& file)
    : id(file->id()), item(file), sortName(file->name()), durationValue(file->durationValue()),
      sizeValue(file->sizeValue()), estimateValue(file->estimateValue()) {}

// sortName takes the string by move, so folderName, which copies it, has to be declared before it.
TableNode::TableNode(std::string folder, FolderID folderId, std::vector<FileItemPtr> items,
                     std::vector<TableNode> rows)
    : id(std::move(folderId)), folderName(folder), folderItems(std::move(items)), children(std::move(rows)),
      sortName(std::move(folder)) {
    for (const auto& file : folderItems) {
        durationValue += file->durationValue();
        sizeValue += file->sizeValue();
        // Files left out still count in duration and size, but not in the estimate.
        if (file->included()) {
            estimateValue += file->estimateValue();
        }
    }
}

namespace {

template <typename T> int compareValues(T a, T b) {
    return (a > b) - (a < b);
}

int compareNames(const TableNode& a, const std::string& keyA, const TableNode& b, const std::string& keyB) {
    const int byKey = keyA.compare(keyB);
    if (byKey != 0) {
        return byKey < 0 ? -1 : 1;
    }
    // Equal to the collator (only case differs, say): the bytes decide, as the comparison does.
    return compareValues(a.sortName.compare(b.sortName), 0);
}

} // namespace

void sortTableNodes(std::vector<TableNode>& rows, const TableSortOrder& order) {
    // Current positions as ties keep equal rows in the order they have now.
    std::vector<std::size_t> ties(rows.size());
    std::iota(ties.begin(), ties.end(), std::size_t{0});
    sortTableNodes(rows, order, ties);
}

// ties holds one rank per row, by its place before the sort; of rows equal in every comparator the
// lower rank comes first.
void sortTableNodes(std::vector<TableNode>& rows, const TableSortOrder& order, const std::vector<std::size_t>& ties) {
    if (rows.size() < 2) {
        return;
    }
    const bool byName = std::any_of(order.begin(), order.end(), [](const TableSortComparator& c) {
        return c.key == TableSortComparator::Key::sortName;
    });
    // One collation key per row instead of a collator call per comparison.
    std::vector<std::string> folderKeys;
    std::vector<const std::string*> keys(rows.size(), nullptr);
    if (byName) {
        // keys points into this vector, so it must not grow past its capacity: a reallocation
        // would leave those pointers dangling.
        folderKeys.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].item) {
                keys[i] = &rows[i].item->nameSortKey();
            } else {
                folderKeys.push_back(platform::collationKey(rows[i].sortName));
                keys[i] = &folderKeys.back();
            }
        }
    }
    std::vector<std::size_t> indexes(rows.size());
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    std::sort(indexes.begin(), indexes.end(), [&](std::size_t ia, std::size_t ib) {
        const TableNode& a = rows[ia];
        const TableNode& b = rows[ib];
        for (const auto& comparator : order) {
            int c = 0;
            switch (comparator.key) {
            case TableSortComparator::Key::sortName:
                c = compareNames(a, *keys[ia], b, *keys[ib]);
                break;
            case TableSortComparator::Key::durationValue:
                c = compareValues(a.durationValue, b.durationValue);
                break;
            case TableSortComparator::Key::sizeValue:
                c = compareValues(a.sizeValue, b.sizeValue);
                break;
            case TableSortComparator::Key::estimateValue:
                c = compareValues(a.estimateValue, b.estimateValue);
                break;
            }
            if (c != 0) {
                return comparator.ascending ? c < 0 : c > 0;
            }
        }
        // Reached only when no comparator tells the rows apart, and not reversed by a descending
        // order: sizes 5, 9, 5 descending with ties 0, 1, 2 give the indexes 1, 0, 2.
        return ties[ia] < ties[ib];
    });
    std::vector<TableNode> sorted;
    sorted.reserve(rows.size());
    for (std::size_t index : indexes) {
        sorted.push_back(std::move(rows[index]));
    }
    rows = std::move(sorted);
}
