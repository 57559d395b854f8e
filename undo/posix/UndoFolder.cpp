/*
 * Makes, checks, lists, reads and removes the folders of the undo store with POSIX calls.
 * OpenPrivate comes first and yields the open directory; the calls on records then work relative
 * to its descriptor, so they stay in that folder even if its path is renamed. Failures are thrown
 * as Exception with the path, but the two removals are noexcept and ignore them, which lets them
 * run while another error is being handled.
 */
#include "undo/UndoFolder.h"

#include "files/posix/Descriptor.h"
#include "files/posix/Flush.h"
#include "text/Exception.h"
#include "text/FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <string>
#include <utility>
#include <unistd.h>

namespace UndoFolder {

bool Kept() { return true; }

const char* const NotKept = "";

AnsiString Default()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is passed over like an unset one, and HOME decides.
    if (state && *state == '/') return AnsiString(state) + "/swapster/undo";
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Exception("Cannot keep an undo record: HOME is not set");
    return AnsiString(home) + "/.local/state/swapster/undo";
}

AnsiString Absolute(const AnsiString& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    // A path that cannot be resolved is returned as it was given, not reported.
    if (!resolved) return path;
    const AnsiString absolute = resolved;
    std::free(resolved);
    return absolute;
}

AnsiString Join(const AnsiString& folder, const AnsiString& name) { return folder + "/" + name; }

namespace {

// The parent of folder, made where missing, and folder's own name in it.
std::pair<AnsiString, AnsiString> MakeParents(const AnsiString& folder)
{
    AnsiString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
    const std::size_t last = trimmed.rfind('/');
    // A bare name has no parents to make. Otherwise "/a/b/c/" loses its last slash, the loop makes
    // "/a" and then "/a/b", and the result is "/a/b" with "c"; "/c" gives "/" with "c".
    if (last == AnsiString::npos) return {".", trimmed};
    // The parents as the user's umask has them.
    for (std::size_t slash = trimmed.find('/', 1); slash != AnsiString::npos && slash <= last;
         slash = trimmed.find('/', slash + 1)) {
        const AnsiString parent = trimmed.substr(0, slash);
        if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
            throw Exception(FileError("Cannot create", parent, errno));
    }
    return {last == 0 ? AnsiString("/") : trimmed.substr(0, last), trimmed.substr(last + 1)};
}

} // namespace

std::unique_ptr<TDirectory> OpenPrivate(const AnsiString& folder)
{
    const auto [parentPath, name] = MakeParents(folder);
    const TDirectory parent(parentPath);
    // A folder already there is accepted here, since the checks on owner and mode below apply to
    // it as well.
    if (::mkdirat(parent.Descriptor(), name.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception(FileError("Cannot create", folder, errno));
    auto store = std::make_unique<TDirectory>(parent, name);
    // Judged by what was opened: a folder that another user may write to
    // could hold what they planted.
    struct stat st;
    if (::fstat(store->Descriptor(), &st) != 0) throw Exception(FileError("Cannot open", folder, errno));
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
        throw Exception(
            FileError("Cannot open", folder, "Not a folder of the user's own that only the user may write to"));
    // Reached only for the user's own folder that no one else may write to: 0755 is narrowed to
    // 0700 here, while 0775 was refused above.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(store->Descriptor(), 0700) != 0)
        throw Exception(FileError("Cannot open", folder, errno));
    return store;
}

std::vector<AnsiString> Folders(const TDirectory& store)
{
    // A descriptor of its own, because closedir closes the one it is given and readdir moves its
    // position; the store's must stay open and unmoved.
    const int fd = ::openat(store.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        // Saved first, as close may change errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw Exception(FileError("Cannot open", store.Path(), error));
    }
    std::vector<AnsiString> names;
    while (const dirent* entry = ::readdir(dir)) {
        const AnsiString name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // A symbolic link to a folder is not listed, and an entry that vanished since readdir is
        // passed over.
        if (::fstatat(store.Descriptor(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    // Readdir gives no order, and the store takes this one as oldest first. Sequence names have a
    // fixed width, so r0000000009 comes before r0000000010.
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeFolder(const TDirectory& store, const AnsiString& name)
{
    if (::mkdirat(store.Descriptor(), name.c_str(), 0700) != 0) {
        // Of two runs asking for one name, mkdirat lets just one make it; the other gets false and
        // NewFolder tries the next number.
        if (errno == EEXIST) return false;
        throw Exception(FileError("Cannot create", Join(store.Path(), name), errno));
    }
    return true;
}

void FlushNames(const TDirectory& folder)
{
    if (const int error = FlushDirectory(folder.Descriptor()))
        throw Exception(FileError("Cannot write", folder.Path(), error));
}

void Remove(const TDirectory& store, const AnsiString& name) noexcept
{
    // With O_NOFOLLOW a link by this name is not entered, so nothing in the folder it points to is
    // deleted. The files go first because the last call removes only an empty folder.
    const int fd = ::openat(store.Descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.' || (entry->d_name[1] && entry->d_name[1] != '.'))
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(store.Descriptor(), name.c_str(), AT_REMOVEDIR);
}

void RemoveFile(const TDirectory& folder, const AnsiString& name) noexcept
{
    ::unlinkat(folder.Descriptor(), name.c_str(), 0);
}

TRoom Room(const TDirectory& store)
{
    struct statvfs fs;
    if (::fstatvfs(store.Descriptor(), &fs) != 0) throw Exception(FileError("Cannot open", store.Path(), errno));
    TRoom room;
    // Counts are in units of f_frsize, and f_bavail leaves out blocks reserved for privileged
    // users: 1000 units of 4096 give 4096000 bytes. The cast comes before the product so that it
    // is computed in 64 bits.
    room.free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    room.total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
    if (fs.f_frsize > 0) room.block = fs.f_frsize;
    return room;
}

void ReadPieces(const TDirectory& folder, const AnsiString& name, const std::function<bool(std::string_view)>& piece,
                std::int64_t* modified)
{
    const AnsiString path = Join(folder.Path(), name);
    TDescriptor fd(::openat(folder.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) throw Exception(FileError("Cannot read", path, errno));
    // Asked of the open descriptor, so the time belongs to the very file that is read, and it is
    // set before the first piece is passed on.
    if (modified) {
        struct stat st;
        if (::fstat(fd.Get(), &st) != 0) throw Exception(FileError("Cannot read", path, errno));
        *modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    }
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception(FileError("Cannot read", path, errno));
        // The view points into the buffer that the next read overwrites, so piece must copy what
        // it wants to keep. An empty file ends here without a call to piece.
        if (n == 0 || !piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return;
    }
}

} // namespace UndoFolder
