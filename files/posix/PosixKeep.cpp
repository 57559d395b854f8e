#include "files/posix/PosixKeep.h"

#include "files/KeepSeam.h"
#include "files/posix/Descriptor.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/Flush.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "text/Sha256.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const AnsiString& shown, int error)
{
    throw Exception(FileError("Cannot keep for undo", shown, error));
}

// Reads what fd holds in pieces, to its end or until stop, where given,
// says to stop.
template <typename TPiece>
void ReadAll(int fd, const AnsiString& shown, TPiece piece, const std::function<bool()>& stop = {})
{
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        if (stop && stop()) return;
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(shown, errno);
        if (n == 0) return;
        piece(std::string_view(buffer, static_cast<std::size_t>(n)));
        at += n;
    }
}

// Copies what fd holds into a new file keptName of storeFd and flushes it;
// its digest. A copy cut short goes.
AnsiString CopyInto(int fd, int storeFd, const AnsiString& keptName, const AnsiString& shown)
{
    TDescriptor copy(::openat(storeFd, keptName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy.Get() < 0) Fail(shown, errno);
    TSha256 digest;
    try {
        ReadAll(fd, shown, [&](std::string_view piece) {
            digest.Add(piece);
            for (std::size_t written = 0; written < piece.size();) {
                const ssize_t w = ::write(copy.Get(), piece.data() + written, piece.size() - written);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) Fail(shown, w == 0 ? EIO : errno);
                written += static_cast<std::size_t>(w);
            }
            if (const int error = AtKeepCopy(shown)) Fail(shown, error);
        });
        if (const int error = FlushData(copy.Get())) Fail(shown, error);
        if (const int error = copy.Close()) Fail(shown, error);
    } catch (...) {
        ::unlinkat(storeFd, keptName.c_str(), 0);
        throw;
    }
    return TSha256::Hex(digest.Finish());
}

} // namespace

AnsiString DigestOf(int fd, const AnsiString& shown, const std::function<bool()>& stop)
{
    TSha256 digest;
    ReadAll(fd, shown, [&digest](std::string_view piece) { digest.Add(piece); }, stop);
    return TSha256::Hex(digest.Finish());
}

TKeptName KeepName(int heldFd, int dirFd, const AnsiString& name, int leftFd, const TDirectory& store,
                   const AnsiString& keptName, const AnsiString& known, struct stat* read, const AnsiString& shown)
{
    TKeptName kept;
    struct stat st;
    if (leftFd < 0) kept.leaves = false;
    else if (::fstat(leftFd, &st) != 0) Fail(shown, errno);
    else kept.left = KeyOf(st);
    TDescriptor opened;
    if (heldFd < 0) {
        // What the rename will replace: a backup's old content, say.
        opened = TDescriptor(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (opened.Get() < 0) {
            if (errno == ENOENT) return kept;
            if (errno != ELOOP) Fail(shown, errno);
            kept.was = TKeptName::TWas::Other;
            return kept;
        }
        heldFd = opened.Get();
    }
    if (::fstat(heldFd, &st) != 0) Fail(shown, errno);
    if (!S_ISREG(st.st_mode)) {
        kept.was = TKeptName::TWas::Other;
        return kept;
    }
    kept.was = TKeptName::TWas::File;
    kept.original = KeyOf(st);
    kept.size = static_cast<std::uint64_t>(st.st_size);
    kept.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    // The very inode, through its descriptor: nothing is copied. A file with
    // another name (a write through it would change the kept bytes), one on
    // another file system, no /proc, or a file the kernel will not let us
    // link (protected hard links) is copied instead. A file written since
    // it was read is not linked: the link would set its status-change time,
    // which the save's last check compares, to one that hides that write.
    const std::string proc = "/proc/self/fd/" + std::to_string(heldFd);
    if (heldFd != leftFd && st.st_nlink == 1 && (!read || UnchangedSinceRead(st, *read))) {
        // Its data on the disk with the record's next flush, as the link is.
        WriteOut(heldFd);
        if (::linkat(AT_FDCWD, proc.c_str(), store.Descriptor(), keptName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            kept.digest = known.empty() ? DigestOf(heldFd, shown) : known;
            struct stat now;
            // The link's own status-change time, where nothing else changed.
            if (read && ::fstat(heldFd, &now) == 0 && Unchanged(now, *read)) read->st_ctim = now.st_ctim;
            return kept;
        }
        if (errno == EEXIST) Fail(shown, errno);
    }
    kept.digest = CopyInto(heldFd, store.Descriptor(), keptName, shown);
    kept.copied = true;
    return kept;
}
