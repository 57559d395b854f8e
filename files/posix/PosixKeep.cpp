/*
 * Keeps a file for undo under a new name in a store directory and reports its identity, size, mode
 * and whether it was copied. KeepName settles which file is meant, tries a hard link to it, and
 * falls back on CopyInto.
 */
#include "files/posix/PosixKeep.h"

#include "files/posix/Descriptor.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/Flush.h"
#include "text/Exception.h"
#include "text/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies what fd holds into a new file keptName of storeFd and flushes it.
void CopyInto(int fd, std::uint64_t size, int storeFd, const AnsiString& keptName, const AnsiString& shown)
{
    // O_EXCL makes a name already in the store an error, so no earlier kept file is overwritten.
    TDescriptor copy(::openat(storeFd, keptName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy.Get() < 0) throw Exception(FileError("Cannot keep for undo", shown, errno));
    char buffer[1 << 16];
    for (std::uint64_t at = 0; at < size;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        // Reading nothing before size bytes are copied means the file became shorter, reported as
        // EIO. A file of 100000 bytes normally takes two reads, 65536 and then 34464.
        if (n <= 0) throw Exception(FileError("Cannot keep for undo", shown, n == 0 ? EIO : errno));
        // A write may take only part of the buffer; the rest is written from where it stopped.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(copy.Get(), buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw Exception(FileError("Cannot keep for undo", shown, w == 0 ? EIO : errno));
            written += w;
        }
        at += static_cast<std::uint64_t>(n);
    }
    if (const int error = FlushData(copy.Get())) throw Exception(FileError("Cannot keep for undo", shown, error));
    // Closing can report an error too, so it is done here, where it can still be thrown, and not
    // left to the destructor.
    if (const int error = copy.Close()) throw Exception(FileError("Cannot keep for undo", shown, error));
}

} // namespace

TKeptName KeepName(int heldFd, int dirFd, const AnsiString& name, int leftFd, const TDirectory& store,
                   const AnsiString& keptName, const AnsiString& shown)
{
    TKeptName kept;
    struct stat st;
    if (leftFd < 0) kept.leaves = false;
    else if (::fstat(leftFd, &st) != 0) throw Exception(FileError("Cannot keep for undo", shown, errno));
    else kept.left = KeyOf(st);
    TDescriptor opened;
    // O_NOFOLLOW turns a link into ELOOP, recorded as Other, and O_NONBLOCK keeps a FIFO from
    // stalling the open. A missing name leaves nothing to keep.
    if (heldFd < 0) {
        // What the rename will replace: a backup's old content, say.
        opened = TDescriptor(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (opened.Get() < 0) {
            if (errno == ENOENT) return kept;
            if (errno != ELOOP) throw Exception(FileError("Cannot keep for undo", shown, errno));
            kept.was = TKeptName::TWas::Other;
            return kept;
        }
        // Borrowed from opened, which must live until the link or copy is done.
        heldFd = opened.Get();
    }
    if (::fstat(heldFd, &st) != 0) throw Exception(FileError("Cannot keep for undo", shown, errno));
    if (!S_ISREG(st.st_mode)) {
        kept.was = TKeptName::TWas::Other;
        return kept;
    }
    kept.was = TKeptName::TWas::File;
    kept.original = KeyOf(st);
    kept.size = static_cast<std::uint64_t>(st.st_size);
    kept.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    // The very inode, through its descriptor: nothing is copied. Another
    // file system, no /proc, or a file the kernel will not let us link
    // (protected hard links) is copied instead.
    const std::string proc = "/proc/self/fd/" + std::to_string(heldFd);
    if (heldFd != leftFd) {
        // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the
        // file behind it.
        if (::linkat(AT_FDCWD, proc.c_str(), store.Descriptor(), keptName.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return kept;
        // A taken name is final, as the copy would need the same name; other link errors go on to
        // the copy.
        if (errno == EEXIST) throw Exception(FileError("Cannot keep for undo", shown, errno));
    }
    CopyInto(heldFd, kept.size, store.Descriptor(), keptName, shown);
    kept.copied = true;
    return kept;
}
