#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ErrorDescription.h"

// File operations on a user's files. Every failure throws std::filesystem::filesystem_error with
// the operating system's error code; nothing here ever replaces an existing file by accident.
namespace platform::fileops {

// Moves a file or folder. Never replaces what lies at `to` (fails with EEXIST instead), also on file
// systems without RENAME_NOREPLACE (NFS, FUSE) and across devices (files only: copied, synced, then
// the source removed).
void moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` in the same folder in one step that takes whatever lies at `from` at that
// instant, never replacing what lies at `to`. Unlike moveNoReplace never by a hard link and an
// unlink of `from`, which would remove a file that another program renamed to `from` in between:
// where the file system has no RENAME_NOREPLACE, `to` is checked and then renamed to, so `to` must be
// a name of this program's own that nobody else writes.
void moveAside(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a regular file to a new file `to` (fails when `to` exists). The copy is fsync'ed and its
// close checked before this returns, so its size can be trusted afterwards. A stop request ends the
// copy between two chunks with ECANCELED. On every failure the partial copy is removed.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::stop_token stop = {});

// Changes only the spelling of a name ("Film.MKV" to "Film.mkv") on a volume that finds names under
// any case: `to`, in the same folder, must find the very entry that the folder lists as `from`, or
// nothing changes and EEXIST is thrown. Never replaces another file.
void respell(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` a second name `to` (a hard link); never replaces what lies at `to`.
void linkNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps the two names in one atomic step (RENAME_EXCHANGE): each name then holds the other's file.
// Fails with EINVAL or EOPNOTSUPP where the file system cannot do it; nothing has changed then.
void exchange(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes a file, or a folder with everything in it. A missing path is not an error.
void removeAll(const std::filesystem::path& path);
// Removes a file or an empty folder. A missing path is an error (ENOENT).
void remove(const std::filesystem::path& path);
// Removes a file, or a folder with everything in it, for tidying up: failures are ignored.
void removeQuietly(const std::filesystem::path& path) noexcept;
// Whether something lies at `path`, without following a symbolic link there (a dangling link counts).
bool existsNoFollow(const std::filesystem::path& path) noexcept;

// Flushes a file's or a folder's content to the disk.
void syncFile(const std::filesystem::path& file);
void syncDirectory(const std::filesystem::path& folder);
// The same after a change that has happened all the same: not every share can sync a folder.
void syncDirectoryQuietly(const std::filesystem::path& folder) noexcept;
// Syncs, quietly, the folder that holds each of `paths` (each folder once): after moves and removals,
// before a record (the swap journal, the record of made folders) says that they happened.
void syncFoldersHolding(std::initializer_list<std::filesystem::path> paths) noexcept;

// Creates `folder` with its missing parents (with `mode`) and syncs the parent of each folder it made,
// up to the first one that already existed, so that a power cut cannot take back a folder that files
// were then put in. A folder that cannot be synced (some shares) is made all the same. Returns the
// folders it made, outermost first; throws the file system's error when one cannot be made.
std::vector<std::filesystem::path> createFolders(const std::filesystem::path& folder, unsigned mode = 0777);

// Writes `bytes` so that `file` holds either its old or its new content whatever happens: a
// temporary file in the same folder, fsync, rename over `file`, fsync of the folder.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The temporary files that writeFileAtomically left in `folder` when it never reached its rename
// (".<name>.<UUID>.tmp"), for the files whose name `ofFile` accepts. Sorted; none when the folder
// cannot be read.
std::vector<std::filesystem::path>
unfinishedAtomicWrites(const std::filesystem::path& folder,
                       const std::function<bool(std::string_view name)>& ofFile);

// Reads a file of the application's own whole (Op::read faults apply). `error` says why it is
// unreadable (EISDIR for a folder in its place).
enum class ReadResult { missing, read, unreadable };
ReadResult readOwnFile(const std::filesystem::path& path, std::string& bytes, std::error_code& error);

// The operations that tests can make fail on demand.
//   read            opening or reading a file of the application's own (the swap journal)
//   renameNoReplace the atomic no-replace rename of a move: an error here makes the move go on as on
//                   a file system without it (EINVAL: the hard-link fallback)
//   unlinkAfterLink a move by hard link, between the link and the removal of the old name
//   link            giving a file a second name, also the hard link of a move without RENAME_NOREPLACE:
//                   an error here makes that move go on as on a file system without hard links
//                   (FAT-family, FUSE)
//   identify        reading a file's identity (platform::identify)
//   unnamedFile     making an unnamed file (O_TMPFILE) in a folder: EOPNOTSUPP plays a volume without
enum class Op {
    move, copy, remove, sync, close, write, link, exchange, read, renameNoReplace, unlinkAfterLink, identify,
    unnamedFile
};

// A hook consulted before each operation on `path` (for a move or copy: its source). Returning a
// non-zero error code makes the operation fail with it before anything is touched (for `close`:
// after the data was written, as a failing NFS close would; for `renameNoReplace`: as if the kernel
// had refused the flag). Tests only; process-wide.
using FaultHook = std::function<std::error_code(Op op, const std::filesystem::path& path)>;
void setFaultHook(FaultHook hook);
void clearFaultHook();

// Throws when the hook asks this operation to fail. For other modules' own file operations.
void checkFault(Op op, const std::filesystem::path& path);
// The error the hook asks for, without throwing.
std::error_code injectedFault(Op op, const std::filesystem::path& path);

} // namespace platform::fileops
