/*
 * Finds, creates, lists, measures and removes the folders that hold undo records on POSIX, and
 * reads files back in pieces. The functions keep no state between calls except a counter for
 * names, and pass folders around as plain paths. Failures are thrown as exceptions naming the
 * path, save in the removal, which ignores them. Sorting a listing by name gives the order of
 * making, because the names made here begin with a zero-padded time.
 */
#include "files/UndoFolder.h"

#include "files/posix/Descriptor.h"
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
#include <time.h>
#include <unistd.h>

namespace UndoFolder {

bool Kept() { return true; }

const char* const NotKept = "";

AnsiString Default()
{
    // A relative or empty value is passed over, and HOME decides instead.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return AnsiString(state) + "/swapster/undo";
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Exception("Cannot keep an undo record: HOME is not set");
    return AnsiString(home) + "/.local/state/swapster/undo";
}

AnsiString Absolute(const AnsiString& path)
{
    // Fails for a path that does not exist, which then comes back as it was given. The resolved
    // string is allocated by realpath and must be freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    const AnsiString absolute = resolved;
    std::free(resolved);
    return absolute;
}

AnsiString Join(const AnsiString& folder, const AnsiString& name) { return folder + "/" + name; }

void MakePrivate(const AnsiString& folder)
{
    // The parents as the user's umask has them, the folder private.
    for (std::size_t slash = folder.find('/', 1); slash != AnsiString::npos; slash = folder.find('/', slash + 1)) {
        // For "/a/b/c" this makes "/a", then "/a/b"; the search starts at 1 to skip the root's
        // slash.
        const AnsiString parent = folder.substr(0, slash);
        if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
            throw Exception(FileError("Cannot create", parent, errno));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception(FileError("Cannot create", folder, errno));
    // Taken with lstat, so a symbolic link standing at the folder's name is refused rather than
    // followed.
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) throw Exception(FileError("Cannot open", folder, errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw Exception(FileError("Cannot open", folder, "Not a folder of the user's own"));
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        throw Exception(FileError("Cannot open", folder, errno));
}

std::vector<AnsiString> Folders(const AnsiString& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) throw Exception(FileError("Cannot open", folder, errno));
    std::vector<AnsiString> names;
    while (const dirent* entry = ::readdir(dir)) {
        const AnsiString name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// Goes one level deep: a subfolder is not unlinked, so rmdir then fails and the folder stays.
void Remove(const AnsiString& folder) noexcept
{
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' || (entry->d_name[1] && entry->d_name[1] != '.'))
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

std::uint64_t FreeSpace(const AnsiString& folder)
{
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0) throw Exception(FileError("Cannot open", folder, errno));
    // Widened before multiplying, so the product cannot overflow a narrower type.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

AnsiString NewName(std::int64_t)
{
    // Named when made, to the nanosecond, so that two runs of one second
    // sort as they came whatever their process numbers; those and the count
    // keep the names apart.
    static int made = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[80];
    // Second 1700000000, nanosecond 5, process 42 and count 0 give
    // "001700000000-000000005-00000042-000".
    std::snprintf(name, sizeof name, "%012lld-%09ld-%08d-%03d", static_cast<long long>(now.tv_sec),
                  static_cast<long>(now.tv_nsec), static_cast<int>(::getpid()), made++ % 1000);
    return name;
}

void ReadPieces(const AnsiString& path, const std::function<bool(std::string_view)>& piece)
{
    TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) throw Exception(FileError("Cannot read", path, errno));
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception(FileError("Cannot read", path, errno));
        // An empty file never reaches piece, and a false from it ends the reading without error.
        // The view is good only during the call, as the next read overwrites the buffer.
        if (n == 0 || !piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return;
    }
}

} // namespace UndoFolder
