/*
 * Keeps the changed files in a flat list, with a hash table of their positions beside it. Lookups
 * probe the table; a new file is appended and entered in the free slot that the probe found.
 */
#include "model/ChangeSet.h"

#include <limits>
#include <stdexcept>

FileParts FileChanges::partsOf(const FileID& id) const {
    const value_type* entry = find(id);
    return entry == nullptr ? FileParts{} : entry->second;
}

const FileChanges::value_type* FileChanges::find(const FileID& id) const {
    // A table without slots has no valid mask, so slotFor() must not be called on it.
    if (slots_.empty()) {
        return nullptr;
    }
    const std::uint32_t slot = slots_[slotFor(id)];
    return slot == kFree ? nullptr : &entries_[slot - 1];
}

std::size_t FileChanges::slotFor(const FileID& id) const {
    const std::size_t mask = slots_.size() - 1;
    // Spread by a multiplication: the low bits of a path's hash alone cluster.
    const std::size_t start =
        static_cast<std::size_t>((std::uint64_t{id.hash()} * 0x9E3779B97F4A7C15u) >> 32);
    // Wraps around at the table's end, and ends because at least half the slots are free.
    for (std::size_t slot = start & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == kFree || entries_[entry - 1].first == id) {
            return slot;
        }
    }
}

std::size_t FileChanges::indexOf(const FileID& id) {
    // Must come before the probe, since growing moves the slots. With 16 slots the eighth entry
    // still fits (16 > 16 is false); the ninth doubles the table to 32.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::size_t slot = slotFor(id);
    if (slots_[slot] != kFree) {
        return slots_[slot] - 1;
    }
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::length_error("too many changed files in one step");
    }
    entries_.emplace_back(id, FileParts{});
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    return entries_.size() - 1;
}

void FileChanges::grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, kFree);
    entries_.reserve(slots_.size() / 2);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        slots_[slotFor(entries_[index].first)] = static_cast<std::uint32_t>(index + 1);
    }
}
