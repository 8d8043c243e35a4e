#pragma once

#include "model/RowID.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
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

// The files of a change set with the parts of each that changed, in the order of their first change.
// Flat, with an index of its own: a settings change enters every file of the folder in one step, and
// a map of nodes would cost an allocation per file and per step.
class FileChanges {
public:
    using value_type = std::pair<FileID, FileParts>;
    using const_iterator = std::vector<value_type>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t count(const FileID& id) const { return find(id) == nullptr ? 0 : 1; }
    // The parts of this file that changed; empty when it did not change.
    FileParts partsOf(const FileID& id) const;

    // The parts of this file, entered empty when it has no entry yet. Valid until the next entry.
    FileParts& operator[](const FileID& id) { return entries_[indexOf(id)].second; }
    // The position of this file's entry in the order of first changes, entered empty when new.
    std::size_t indexOf(const FileID& id);
    FileParts& partsAt(std::size_t index) { return entries_[index].second; }
    const FileID& idAt(std::size_t index) const { return entries_[index].first; }

private:
    static constexpr std::uint32_t kFree = 0;

    const value_type* find(const FileID& id) const;
    // The slot that holds the id's entry, or the free slot where it goes.
    std::size_t slotFor(const FileID& id) const;
    void grow();

    std::vector<value_type> entries_;
    // Open addressing by the id's hash: an entry's index + 1, or kFree. A power of two in size, at
    // most half full.
    std::vector<std::uint32_t> slots_;
};

struct ChangeSet {
    ModelFields fields;
    // The files whose records changed, with the parts that changed. After a change of `items` every
    // record may be new: views read every row again.
    FileChanges files;
    // Rows came, went or moved; `rows` says which. Opening or closing a folder row changes no rows
    // (see `fields` for expandedFolders).
    bool rowsChanged = false;
    RowChanges rows;

    bool empty() const { return fields.empty() && files.empty() && !rowsChanged; }
    // Of the model's own fields at most the activity changed (an operation's progress); records may have.
    bool onlyActivityAmongFields() const { return fields.empty() || fields == ModelFields{ModelField::activity}; }
    // The parts of this file that changed; empty when it did not change.
    FileParts partsOf(const FileID& id) const { return files.partsOf(id); }
};
