/*
 * Compares stat results to tell whether two are the same file, and whether it was written in
 * between. Each check builds on the one before, from identity to size and modification time to
 * status-change time.
 */
#include "files/posix/FileIdentity.h"

#include <fcntl.h>

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

TFileKey KeyOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool Unchanged(const struct stat& a, const struct stat& b)
{
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool UnchangedSinceRead(const struct stat& a, const struct stat& b)
{
    return Unchanged(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool StillHolds(int dirFd, const AnsiString& name, const struct stat& like)
{
    struct stat now;
    // A failed stat, such as for a name now gone, counts as no longer holding the file.
    return ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && UnchangedSinceRead(now, like);
}
