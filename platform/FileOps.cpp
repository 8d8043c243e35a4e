/*
 * Wraps the Linux file calls in operations that mostly report a failure as a filesystem_error
 * carrying the errno. Moves start with an atomic rename that never replaces, and step down to
 * weaker means only when the volume does not offer it, which is noted in the fallbacks. Saves
 * write a temporary beside the target, sync it and rename it over the target. Many steps first ask
 * one process-wide fault hook, guarded by a mutex, so that a failure can be played at a chosen
 * point.
 */
#include "platform/FileOps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/NameCase.h"
#include "platform/Uuid.h"
#include "platform/VolumeFallbacks.h"

namespace fs = std::filesystem;

namespace platform::fileops {
namespace {

// A static inside the function is built on first use, so the hook works whatever the order in
// which other statics are initialised.
std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

// To be touched only while hookMutex() is held.
FaultHook& hookSlot() {
    static FaultHook hook;
    return hook;
}

// An empty `b` means that one path is concerned. The errno comes in as an argument, so it is read
// before anything here can change it.
[[noreturn]] void fail(const char* what, int error, const fs::path& a, const fs::path& b = {}) {
    std::error_code code(error, std::generic_category());
    if (b.empty()) {
        throw fs::filesystem_error(what, a, code);
    }
    throw fs::filesystem_error(what, a, b, code);
}

// Closes on scope exit unless released; `closeChecked` reports a failing close.
class Fd {
public:
    // Accepts the negative result of a failed open too; the destructor then closes nothing.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void closeChecked(const fs::path& path) {
        int fd = fd_;
        // Given up before the close: Linux frees the number even when close reports an error, and
        // a second close could hit a descriptor another thread has just been given.
        fd_ = -1;
        if (::close(fd) != 0) {
            fail("close", errno, path);
        }
        checkFault(Op::close, path);
    }

private:
    int fd_;
};

void syncFd(int fd, const fs::path& path) {
    checkFault(Op::sync, path);
    if (::fsync(fd) != 0) {
        fail("fsync", errno, path);
    }
}

// The error of a file system that does not offer an operation (or a flag of it) at all.
bool unsupported(int error) {
    // EINVAL belongs here because renameat2 answers it for a flag the file system does not know.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// link(2) answers EPERM on file systems without hard links (FAT, exFAT), but also for any folder.
void noteIfNoHardLinks(int error, const fs::path& file) {
    struct stat st {};
    // The lstat rules out folders, whose EPERM says nothing about the volume.
    if ((error == EPERM || error == ENOSYS || error == EOPNOTSUPP) && ::lstat(file.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        fallbacks::note(fallbacks::Fallback::noHardLinks, file);
    }
}

// Copies in chunks; between two chunks a stop request ends the copy (ECANCELED), and the fault hook is
// asked again (a slow share can be played by a hook that waits).
void copyContents(int in, int out, const fs::path& from, const fs::path& to, const std::stop_token& stop) {
    // copy_file_range lets NFS and CIFS copy on the server; fall back to read/write where unsupported.
    bool useRange = true;
    std::vector<char> buffer;
    while (true) {
        if (stop.stop_requested()) {
            fail("copy", ECANCELED, from, to);
        }
        checkFault(Op::write, to);
        if (useRange) {
            // With null offsets both descriptors advance their own positions, so a later switch to
            // read and write goes on exactly where this call stopped.
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 8 << 20, 0);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                return;
            }
            if (errno == EINTR) {
                // Goes round through the stop check, so a stop request is noticed after an
                // interrupting signal as well.
                continue;
            }
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) {
                // Nothing is lost by switching midway; the next round reads on from the current
                // position.
                useRange = false;
                continue;
            }
            fail("copy", errno, from, to);
        }
        // Allocated in the first round without copy_file_range; later rounds keep the same size.
        buffer.resize(1 << 20);
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) {
            return;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("read", errno, from);
        }
        ssize_t written = 0;
        // write may take less than it was given. If it takes 4096 of 1048576 bytes, the next call
        // starts at offset 4096 with 1044480 left.
        while (written < got) {
            ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("write", errno, to);
            }
            written += w;
        }
    }
}

// The atomic no-replace rename: 0, or its error.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    // An injected error is returned like one from the kernel, so a hook answering EINVAL sends the
    // caller down its fallback path.
    if (int error = injectedFault(Op::renameNoReplace, from).value()) {
        return error;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

void renameIfFree(const fs::path& from, const fs::path& to) {
    struct stat st {};
    // lstat, so that a symlink pointing nowhere also counts as occupying the target.
    if (::lstat(to.c_str(), &st) == 0) {
        fail("move", EEXIST, from, to);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        fail("move", errno, from, to);
    }
}

} // namespace

void setFaultHook(FaultHook hook) {
    std::scoped_lock lock(hookMutex());
    hookSlot() = std::move(hook);
}

void clearFaultHook() { setFaultHook(nullptr); }

// The hook is copied under the lock and called outside it. A hook may therefore wait, or set
// another hook, without blocking other threads or itself.
std::error_code injectedFault(Op op, const fs::path& path) {
    FaultHook hook;
    {
        std::scoped_lock lock(hookMutex());
        hook = hookSlot();
    }
    return hook ? hook(op, path) : std::error_code();
}

// The throwing form, for steps where an injected failure should end the operation just as a real
// one does.
void checkFault(Op op, const fs::path& path) {
    if (std::error_code code = injectedFault(op, path)) {
        throw fs::filesystem_error("injected failure", path, code);
    }
}

// Copies a regular file to a name that must still be free. On return the content is synced, but
// the new entry in the folder is not; syncFoldersHolding does that for the paths it is given.
void copyFile(const fs::path& from, const fs::path& to, std::stop_token stop) {
    checkFault(Op::copy, from);
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        fail("open", errno, from);
    }
    struct stat st {};
    // Asked of the open descriptor, so type and mode belong to the very file that is copied, even
    // if the path is changed meanwhile.
    if (::fstat(in.get(), &st) != 0) {
        fail("stat", errno, from);
    }
    if (!S_ISREG(st.st_mode)) {
        fail("copy", EINVAL, from);
    }
    // The permission bits come from the source, less the umask; setuid, setgid and sticky bits are
    // dropped.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0) {
        fail("open", errno, to);
    }
    // Begins after the target has been created. An open that fails with EEXIST throws outside this
    // block, so somebody else's file is not unlinked.
    try {
        copyContents(in.get(), out.get(), from, to, stop);
        syncFd(out.get(), to);
        out.closeChecked(to);
    } catch (...) {
        // O_EXCL made this file ours: a partial copy never stays behind to pass for a whole one.
        ::unlink(to.c_str());
        throw;
    }
}

// Tries the atomic rename, then a hard link with unlink, then a check with a plain rename. Between
// volumes a regular file is copied and its source removed.
void moveNoReplace(const fs::path& from, const fs::path& to) {
    checkFault(Op::move, from);
    int error = renameNoReplace(from, to);
    if (error == 0) {
        return;
    }
    if (error == EXDEV) {
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) {
            fail("move", errno, from, to);
        }
        // Only regular files are carried across volumes here. For a folder or a symlink the caller
        // gets EXDEV and has to decide.
        if (!S_ISREG(st.st_mode)) {
            fail("move", EXDEV, from, to);
        }
        copyFile(from, to); // O_EXCL: never replaces
        // The source goes only after copyFile has synced and closed the copy.
        if (::unlink(from.c_str()) != 0) {
            int unlinkError = errno;
            ::unlink(to.c_str()); // the source stays; do not leave a second copy behind
            fail("move", unlinkError, from, to);
        }
        return;
    }
    // An answer such as EEXIST or ENOENT is final; only missing support justifies a weaker method.
    if (!unsupported(error)) {
        fail("move", error, from, to);
    }
    fallbacks::note(fallbacks::Fallback::noRenameNoReplace, from);
    // No RENAME_NOREPLACE here (NFS, some FUSE file systems). A hard link is atomic and never replaces.
    int linkError = injectedFault(Op::link, from).value();
    if (linkError == 0) {
        linkError = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (linkError == 0) {
        // A crash from here on leaves one file under both names; recovery knows it by its inode.
        int unlinkError = injectedFault(Op::unlinkAfterLink, from).value();
        // An injected error skips the unlink, so the source is still there when the new name is
        // taken back below.
        if (unlinkError == 0 && ::unlink(from.c_str()) != 0) {
            unlinkError = errno;
        }
        if (unlinkError != 0) {
            ::unlink(to.c_str());
            fail("move", unlinkError, from, to);
        }
        return;
    }
    // A taken target is an answer about the name and not about the volume, so no fallback is
    // noted.
    if (linkError == EEXIST) {
        fail("move", EEXIST, from, to);
    }
    noteIfNoHardLinks(linkError, from);
    // No hard links either (folders, some shares): check, then rename. The window between the two is
    // the best such a file system allows.
    renameIfFree(from, to);
}

// Like moveNoReplace, but without the hard link and without the copy: EXDEV goes to the caller,
// and a volume without the atomic rename gets the check and the plain rename at once.
void moveAside(const fs::path& from, const fs::path& to) {
    checkFault(Op::move, from);
    int error = renameNoReplace(from, to);
    if (error == 0) {
        return;
    }
    if (!unsupported(error)) {
        fail("move", error, from, to);
    }
    fallbacks::note(fallbacks::Fallback::noRenameNoReplace, from);
    renameIfFree(from, to);
}

// Changes only the spelling of a name, on a volume where the old and the new one find the same
// entry. The no-replace moves would take the file itself for an occupied target.
void respell(const fs::path& from, const fs::path& to) {
    checkFault(Op::move, from);
    const std::string name = from.filename().string();
    // From "Foto.JPG" to "foto.jpg", listedName of the new path has to give "Foto.JPG". Any other
    // answer means the two are not one entry, and the plain rename below could replace a file.
    if (from.parent_path() != to.parent_path() || to.filename() == from.filename() ||
        listedName(to) != name) {
        fail("rename", EEXIST, from, to);
    }
    // Both names find one entry: a plain rename changes nothing but its spelling.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        fail("rename", errno, from, to);
    }
    syncDirectoryQuietly(to.parent_path());
}

// link fails with EEXIST when the target is there, which gives the no-replace rule without a check
// of its own. There is no fallback; the caller sees the error.
void linkNoReplace(const fs::path& from, const fs::path& to) {
    int error = injectedFault(Op::link, from).value();
    if (error == 0) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            return;
        }
        error = errno;
    }
    noteIfNoHardLinks(error, from);
    fail("link", error, from, to);
}

// Swaps two existing entries in one atomic step. Where the volume cannot do it, the lack is noted
// and the error still thrown, since nothing here imitates the swap.
void exchange(const fs::path& a, const fs::path& b) {
    int error = injectedFault(Op::exchange, a).value();
    if (error == 0) {
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
            return;
        }
        error = errno;
    }
    if (unsupported(error)) {
        fallbacks::note(fallbacks::Fallback::noExchange, a);
    }
    fail("exchange", error, a, b);
}

// Takes a file or an empty folder. A missing path is an ENOENT failure here, unlike in removeAll.
void remove(const fs::path& path) {
    checkFault(Op::remove, path);
    if (::remove(path.c_str()) != 0) {
        fail("remove", errno, path);
    }
}

void removeAll(const fs::path& path) {
    checkFault(Op::remove, path);
    fs::remove_all(path); // throws filesystem_error; a missing path removes nothing
}

// For cleaning up where a failure must not hide the error being handled; injected faults are
// swallowed too.
void removeQuietly(const fs::path& path) noexcept {
    try {
        removeAll(path);
    } catch (...) {
    }
}

// A symlink counts as existing even if its target is gone. When the status cannot be read, the
// answer is false.
bool existsNoFollow(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A descriptor opened for reading is enough: fsync flushes the file's data, whoever wrote it.
void syncFile(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("open", errno, file);
    }
    syncFd(fd.get(), file);
}

// Makes names durable: a created, renamed or removed entry lives in the folder, and syncing the
// file alone does not cover it.
void syncDirectory(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("open", errno, folder);
    }
    syncFd(fd.get(), folder);
}

// Climbs to the nearest existing ancestor, then creates downwards and returns the folders this
// call made, outermost first. With only "/a" present, "/a/b/c" collects c and b, then creates
// "/a/b" and "/a/b/c".
std::vector<fs::path> createFolders(const fs::path& folder, unsigned mode) {
    std::vector<fs::path> missing;
    fs::path current = fs::absolute(folder).lexically_normal();
    if (!current.has_filename() && current != current.root_path()) {
        current = current.parent_path(); // "a/b/"
    }
    for (;; current = current.parent_path()) {
        struct stat st {};
        // stat follows symlinks, so a link to a folder serves as a folder.
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                fail("mkdir", ENOTDIR, current);
            }
            break;
        }
        // Only a missing entry is a reason to climb further; with EACCES, for example, nothing is
        // known about what lies there.
        if (errno != ENOENT) {
            fail("mkdir", errno, current);
        }
        missing.push_back(current);
        // The root is its own parent, and without this check the climb would not end.
        if (current == current.parent_path()) {
            break;
        }
    }
    std::vector<fs::path> created;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), static_cast<mode_t>(mode)) != 0) {
            if (errno == EEXIST && fs::is_directory(*it)) {
                continue; // made by someone else meanwhile: not ours, and not ours to sync
            }
            fail("mkdir", errno, *it);
        }
        created.push_back(*it);
        syncDirectoryQuietly(it->parent_path()); // the new folder's entry
    }
    return created;
}

// For places where the change itself has been made and a failing sync should not turn it into a
// failure.
void syncDirectoryQuietly(const fs::path& folder) noexcept {
    try {
        syncDirectory(folder);
    } catch (...) {
    }
}

// Syncs each distinct parent folder once: for "/a/x", "/a/y" and "/b/z" that is "/a" and "/b".
// Empty paths are skipped.
void syncFoldersHolding(std::initializer_list<fs::path> paths) noexcept {
    try {
        std::vector<fs::path> folders;
        for (const fs::path& path : paths) {
            fs::path folder = path.lexically_normal().parent_path();
            if (!path.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(folder);
                // A bare file name has an empty parent, which stands for the current folder.
                syncDirectoryQuietly(folder.empty() ? fs::path(".") : folder);
            }
        }
    } catch (...) {
    }
}

// Someone opening the file finds either the old content or the new one whole, since the name
// changes over in a single rename.
void writeFileAtomically(const fs::path& file, std::string_view bytes) {
    checkFault(Op::write, file);
    // The temporary has to lie in the target's folder, because a rename does not work across
    // volumes.
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // The UUID keeps two simultaneous saves of one file apart. unfinishedAtomicWrites recognises
    // this pattern, so both have to change together.
    fs::path temporary = folder / ("." + file.filename().string() + "." + newUuid() + ".tmp");
    {
        // The save makes a new file, which gets 0644 less the umask, whatever mode the replaced
        // one had.
        Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.get() < 0) {
            fail("open", errno, temporary);
        }
        try {
            std::size_t written = 0;
            while (written < bytes.size()) {
                ssize_t w = ::write(out.get(), bytes.data() + written, bytes.size() - written);
                if (w < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    fail("write", errno, temporary);
                }
                written += static_cast<std::size_t>(w);
            }
            // Must come before the rename; otherwise a crash could leave the final name on content
            // that never reached the disk.
            syncFd(out.get(), temporary);
            out.closeChecked(temporary);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail("rename", error, temporary, file);
    }
    // Makes the rename durable. If this throws, the new content is already in place under the
    // final name.
    syncDirectory(folder);
}

namespace {

// The unique part of a temporary's name: a UUID, in any case.
bool isUniquePart(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c == '-' || std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace

// Lists temporaries left by interrupted saves whose file name `ofFile` accepts; it deletes
// nothing. An error while reading the folder ends the listing with what was found so far, and
// raises nothing.
std::vector<fs::path> unfinishedAtomicWrites(const fs::path& folder,
                                             const std::function<bool(std::string_view name)>& ofFile) {
    constexpr std::string_view suffix = ".tmp";
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // "." + file name + "." + UUID + ".tmp", as writeFileAtomically names them.
        const std::string name = it->path().filename().native();
        if (name.size() <= 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) {
            continue;
        }
        // From ".list.json.3f2a-01.tmp" this leaves "list.json.3f2a-01". The last dot then splits
        // it into "list.json" and "3f2a-01", so dots in the file name do no harm.
        const std::string_view inner = std::string_view(name).substr(1, name.size() - 1 - suffix.size());
        const std::size_t dot = inner.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && isUniquePart(inner.substr(dot + 1)) &&
            ofFile(inner.substr(0, dot))) {
            found.push_back(it->path());
        }
    }
    // A folder is listed in no particular order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// Keeps a file that is not there apart from one that cannot be read, so that a caller need not
// take a read error for an empty start. `error` is set in both cases and left alone on success.
ReadResult readOwnFile(const fs::path& path, std::string& bytes, std::error_code& error) {
    if (std::error_code injected = injectedFault(Op::read, path)) {
        error = injected;
        return ReadResult::unreadable;
    }
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        error = std::error_code(errno, std::generic_category());
        return errno == ENOENT ? ReadResult::missing : ReadResult::unreadable;
    }
    std::string content;
    char buffer[1 << 14];
    while (true) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::error_code(errno, std::generic_category());
            return ReadResult::unreadable;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // Handed over only after the end was reached, so a failure halfway leaves the caller's `bytes`
    // untouched.
    bytes = std::move(content);
    return ReadResult::read;
}

} // namespace platform::fileops
