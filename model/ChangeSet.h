#pragma once

#include "model/RowID.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <vector>

// What changed in the model during one step on the main thread, delivered once at the end of the
// step: the model's fields, and per file the parts of its record. A view redraws from it once per
// step instead of once per assignment.

// The model's observed fields.
enum class ModelField : std::uint8_t {
    tools,
    toolError,
    rootURL,
    storage,
    items,
    selection,
    detailItem,
    sortOrder,
    expandedFolders,
    settings,
    activity,
    isPaused,
    message,
    run,
    statusServerError,
};

// The observed parts of one file's record.
enum class FilePart : std::uint8_t {
    url,
    info,
    probeError,
    mayBeIncomplete,
    included,
    plan,
    estimate,
    samples,
    isSampling,
    status,
    fps,
};

// A small set of enum values (at most 32).
template <typename E> class FlagSet {
public:
    constexpr FlagSet() = default;
    constexpr FlagSet(std::initializer_list<E> values) {
        for (E value : values) {
            add(value);
        }
    }

    constexpr bool has(E value) const { return (bits_ & bit(value)) != 0; }
    constexpr bool hasAny(FlagSet other) const { return (bits_ & other.bits_) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr void add(E value) { bits_ |= bit(value); }
    constexpr FlagSet& operator|=(FlagSet other) {
        bits_ |= other.bits_;
        return *this;
    }
    constexpr bool operator==(const FlagSet&) const = default;

private:
    static constexpr std::uint32_t bit(E value) { return std::uint32_t{1} << static_cast<unsigned>(value); }

    std::uint32_t bits_ = 0;
};

using ModelFields = FlagSet<ModelField>;
using FileParts = FlagSet<FilePart>;

// The parts of a file that its table row shows and sorts by: name (from the url), size and duration
// (from the probe result), estimate, and inclusion (in its folder row's estimate).
inline constexpr FileParts kRowParts{FilePart::url, FilePart::info, FilePart::estimate, FilePart::included};

// One change of the table's row lists. Indexes count in the list as the steps before this one left
// it; a folder row comes and goes with its file rows.
struct RowChange {
    enum class Kind { inserted, removed, moved };

    Kind kind = Kind::inserted;
    std::optional<FolderID> parent; // the folder row whose file rows change; none for the top level
    std::size_t first = 0;          // inserted, removed: the first row; moved: the row's index before
    std::size_t count = 1;          // inserted, removed: how many rows; moved: always 1
    std::size_t to = 0;             // moved: the row's index after the move

    bool operator==(const RowChange&) const = default;
};

// What happened to the table's rows during one step.
struct RowChanges {
    // In the order to apply them. Empty when `reset` is set.
    std::vector<RowChange> steps;
    // Too much changed to be told row by row: read the table anew.
    bool reset = false;

    bool empty() const { return steps.empty() && !reset; }
};

struct ChangeSet {
    ModelFields fields;
    // The files whose records changed, with the parts that changed. After a change of `items` every
    // record may be new: views read every row again.
    std::unordered_map<FileID, FileParts> files;
    // Rows came, went or moved; `rows` says which. Opening or closing a folder row changes no rows
    // (see `fields` for expandedFolders).
    bool rowsChanged = false;
    RowChanges rows;

    bool empty() const { return fields.empty() && files.empty() && !rowsChanged; }
    // The parts of this file that changed; empty when it did not change.
    FileParts partsOf(const FileID& id) const {
        auto it = files.find(id);
        return it == files.end() ? FileParts{} : it->second;
    }
};
