#pragma once

#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// Ids of the table's rows. A file row is named by where the scan found the file, a folder row by the
// folder's path; the two are distinct types, so a folder and a file at the same path are never taken
// for one another. Both read as their path wherever a path is wanted.

namespace rowid_detail {

// Copies share one path and its hash: a record's id is held by the table, its indexes and every change
// set, a path with its components takes a few hundred bytes, and hashing or comparing one walks all
// of its components (a settings change looks up every file's id several times).
template <typename Tag> class PathID {
public:
    PathID() = default;
    explicit PathID(std::filesystem::path path) : shared_(std::make_shared<const Shared>(std::move(path))) {}

    const std::filesystem::path& path() const { return shared_ ? shared_->path : empty().path; }
    operator const std::filesystem::path&() const { return path(); }
    std::string string() const { return path().string(); }
    // std::filesystem::hash_value of the path, computed once.
    std::size_t hash() const { return shared_ ? shared_->hash : empty().hash; }
    // The path, for others to hold without a copy of their own; null for the empty id.
    std::shared_ptr<const std::filesystem::path> sharedPath() const {
        return shared_ ? std::shared_ptr<const std::filesystem::path>(shared_, &shared_->path) : nullptr;
    }

    // Ids of different paths almost always differ in their hashes: only equal hashes compare paths.
    friend bool operator==(const PathID& a, const PathID& b) {
        return a.shared_ == b.shared_ || (a.hash() == b.hash() && a.path() == b.path());
    }
    friend bool operator==(const PathID& a, const std::filesystem::path& b) { return a.path() == b; }
    // A file id never equals a folder id.
    template <typename OtherTag>
        requires(!std::is_same_v<OtherTag, Tag>)
    friend bool operator==(const PathID&, const PathID<OtherTag>&) = delete;
    friend std::strong_ordering operator<=>(const PathID& a, const PathID& b) {
        return a.path().compare(b.path()) <=> 0;
    }

private:
    struct Shared {
        explicit Shared(std::filesystem::path p) : path(std::move(p)), hash(std::filesystem::hash_value(path)) {}
        std::filesystem::path path;
        std::size_t hash;
    };

    static const Shared& empty() {
        static const Shared none{std::filesystem::path()};
        return none;
    }

    std::shared_ptr<const Shared> shared_;
};

struct FileTag {};
struct FolderTag {};

} // namespace rowid_detail

using FileID = rowid_detail::PathID<rowid_detail::FileTag>;
using FolderID = rowid_detail::PathID<rowid_detail::FolderTag>;

// The id of either kind of row: what a selection holds. File rows order before folder rows.
class RowID {
public:
    RowID(FileID file) : id_(std::move(file)) {}
    RowID(FolderID folder) : id_(std::move(folder)) {}

    bool isFolder() const { return id_.index() == 1; }
    // The file's id, or null for a folder row.
    const FileID* file() const { return std::get_if<FileID>(&id_); }
    // The folder's id, or null for a file row.
    const FolderID* folder() const { return std::get_if<FolderID>(&id_); }
    const std::filesystem::path& path() const {
        return std::visit([](const auto& id) -> const std::filesystem::path& { return id.path(); }, id_);
    }

    friend bool operator==(const RowID&, const RowID&) = default;
    friend std::strong_ordering operator<=>(const RowID& a, const RowID& b) {
        if (a.id_.index() != b.id_.index()) {
            return a.id_.index() <=> b.id_.index();
        }
        return a.path().compare(b.path()) <=> 0;
    }

private:
    std::variant<FileID, FolderID> id_;
};

template <typename Tag> struct std::hash<rowid_detail::PathID<Tag>> {
    std::size_t operator()(const rowid_detail::PathID<Tag>& id) const noexcept { return id.hash(); }
};

template <> struct std::hash<RowID> {
    std::size_t operator()(const RowID& id) const noexcept {
        return id.isFolder() ? id.folder()->hash() ^ 0x9e3779b97f4a7c15u : id.file()->hash();
    }
};
