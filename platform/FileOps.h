#pragma once

#include <filesystem>
#include <functional>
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

// Copies a regular file to a new file `to` (fails when `to` exists). The copy is fsync'ed and its
// close checked before this returns, so its size can be trusted afterwards. A stop request ends the
// copy between two chunks with ECANCELED. On every failure the partial copy is removed.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::stop_token stop = {});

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

// Creates `folder` with its missing parents (with `mode`) and syncs the parent of each folder it made,
// up to the first one that already existed, so that a power cut cannot take back a folder that files
// were then put in. A folder that cannot be synced (some shares) is made all the same. Returns the
// folders it made, outermost first; throws the file system's error when one cannot be made.
std::vector<std::filesystem::path> createFolders(const std::filesystem::path& folder, unsigned mode = 0777);

// Writes `bytes` so that `file` holds either its old or its new content whatever happens: a
// temporary file in the same folder, fsync, rename over `file`, fsync of the folder.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The operations that tests can make fail on demand.
//   read            opening or reading a file of the application's own (the swap journal)
//   renameNoReplace the atomic no-replace rename of a move: an error here makes the move go on as on
//                   a file system without it (EINVAL: the hard-link fallback)
//   unlinkAfterLink a move by hard link, between the link and the removal of the old name
//   link            giving a file a second name, also the hard link of a move without RENAME_NOREPLACE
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
