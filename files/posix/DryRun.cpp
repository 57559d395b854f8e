/*
 * Reads a directory once for its names and link targets, then holds in memory what would have been
 * written, keyed by device, inode and name. Keeps tells a caller whether content is worth
 * recording, Write records it and Find looks it up. MayWrite works from attributes alone, so it
 * also suits a file that exists only in that record.
 */
#include "files/posix/DryRun.h"

#include "files/posix/Descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

TDryRun::TDryRun(int dirFd)
{
    struct stat st;
    if (::fstat(dirFd, &st) == 0) {
        FDev = st.st_dev;
        FIno = st.st_ino;
    }
    // A stream of its own, so that the run's descriptor keeps its position.
    const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        FNames.insert(entry->d_name);
        // Only a link, or an entry whose file system reports no type, costs the two stats below.
        // The first confirms the link itself; the second follows it, so a dangling link adds
        // nothing.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        struct stat target;
        if (::fstatat(own, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
            ::fstatat(own, entry->d_name, &target, 0) == 0)
            FLinkTargets.emplace(target.st_dev, target.st_ino);
    }
    ::closedir(dir);
}

TDryRun::TPlace TDryRun::In(int dirFd, const AnsiString& name)
{
    struct stat st;
    if (::fstat(dirFd, &st) != 0) return {};
    return TPlace{st.st_dev, st.st_ino, name};
}

// The pointer leads into the map: writes to other places leave it valid, but a Write to the same
// place changes what it shows.
const TDryRun::TFile* TDryRun::Find(const TPlace& place) const
{
    const auto found = FWritten.find(place);
    return found == FWritten.end() ? nullptr : &found->second;
}

bool TDryRun::Keeps(const TPlace& place, const struct stat* before, bool copy) const
{
    if (FWritten.contains(place)) return true;
    if (copy && place.dev == FDev && place.ino == FIno && FNames.contains(place.name)) return true;
    return before && FLinkTargets.contains({before->st_dev, before->st_ino});
}

void TDryRun::Write(const TPlace& place, AnsiString content, const struct stat& like)
{
    TFile file{std::make_shared<const AnsiString>(std::move(content)), like};
    // Keeps like's permission bits but forces a regular file: 0100755 gives S_IFREG with 0755.
    file.st.st_mode = S_IFREG | (like.st_mode & 07777);
    file.st.st_size = static_cast<off_t>(file.content->size());
    FWritten[place] = std::move(file);
}

bool MayWrite(const struct stat& st)
{
    const uid_t user = ::geteuid();
    // Root may write whatever the bits say, as the system lets it.
    if (user == 0) return true;
    // Only one class of bits counts. With mode 0464 the owner is refused although the group may
    // write.
    if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == ::getegid();
    if (!inGroup) {
        // The first call only asks for the number of groups, to size the vector for the second.
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count > 0 && ::getgroups(count, groups.data()) == count)
            for (const gid_t group : groups) inGroup = inGroup || group == st.st_gid;
    }
    return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}
