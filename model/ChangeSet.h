#pragma once

#include "model/RowID.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>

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

struct ChangeSet {
    ModelFields fields;
    // The files whose records changed, with the parts that changed.
    std::unordered_map<FileID, FileParts> files;
    // The table's rows were built anew: rows came, went or moved, or the folders opened or closed.
    bool rowsChanged = false;

    bool empty() const { return fields.empty() && files.empty() && !rowsChanged; }
    // The parts of this file that changed; empty when it did not change.
    FileParts partsOf(const FileID& id) const {
        auto it = files.find(id);
        return it == files.end() ? FileParts{} : it->second;
    }
};
