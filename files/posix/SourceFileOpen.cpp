// Opening a file of the run: its name resolved, a link followed only where
// it may be, and the file read ahead of its turn.
#include "files/SourceFile.h"

#include "files/posix/DryRun.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/SourceFileParts.h"
#include "text/Exception.h"
#include "text/FileError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

using namespace SourceFileParts;

namespace SourceFileParts {

// Judges by status alone, so a caller can turn away a FIFO or device before any open that could
// block on it.
void RequireRegular(const struct stat& st, const char* what, const AnsiString& shown)
{
    if (S_ISDIR(st.st_mode)) throw Exception(FileError(what, shown, EISDIR));
    if (!S_ISREG(st.st_mode)) throw Exception(FileError(what, shown, NotRegular));
}

// EACCES alone does not show that the file's own mode is the cause, so MayWrite is asked as well;
// any other error, such as EROFS, keeps the system's text.
AnsiString WriteRefusal(const char* what, const AnsiString& shown, int error, const struct stat& st)
{
    if (error == EACCES && !MayWrite(st)) return FileError(what, shown, "the file is read-only");
    return FileError(what, shown, error);
}

// Both statuses are taken from the descriptor, not the name, so a rename in between cannot pair
// one file's status with another's descriptor. On return path and st belong to the same regular
// file.
TResolved Resolve(const TDirectory& directory, const AnsiString& name, const char* what, const AnsiString& shown)
{
    const int dirFd = directory.Descriptor();
    TResolved found;
    found.name = name;
    // O_PATH needs no read permission on the file and does not wait on a FIFO. With O_NOFOLLOW
    // added, a link yields a descriptor of the link itself instead of an error.
    found.path = TDescriptor(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (found.path.Get() < 0 && (errno == EMFILE || errno == ENFILE)) {
        // Out of descriptors: the run's pending saves give theirs back.
        directory.AwaitDescriptors();
        found.path = TDescriptor(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (found.path.Get() < 0 || ::fstat(found.path.Get(), &found.st) != 0)
        throw Exception(FileError(what, shown, errno));
    if (S_ISLNK(found.st.st_mode)) {
        // With the run as user 1000 in a directory of user 0, links owned by 1000 or 0 are
        // followed and one owned by 1001 is refused.
        if (found.st.st_uid != ::geteuid() && found.st.st_uid != directory.Owner())
            throw Exception(FileError(what, shown, StrangersLink));
        // The link's own text, read from the link that was checked, so that a
        // link swapped in meanwhile is not the one followed.
        char target[PATH_MAX];
        // The empty path makes the call read the link that the descriptor holds. The text comes
        // without a closing NUL, so its length is carried along.
        const ssize_t n = ::readlinkat(found.path.Get(), "", target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) throw Exception(FileError(what, shown, errno));
        found.name.assign(target, static_cast<std::size_t>(n));
        found.isLink = true;
        // Relative text is taken from the run's directory, absolute text ignores dirFd. st is
        // filled anew, so from here on it describes the target and no longer the link.
        found.path = TDescriptor(::openat(dirFd, found.name.c_str(), O_PATH | O_CLOEXEC));
        if (found.path.Get() < 0 || ::fstat(found.path.Get(), &found.st) != 0)
            throw Exception(FileError(what, shown, errno));
    }
    RequireRegular(found.st, what, shown);
    return found;
}

TDescriptor Reopen(const TResolved& file, int dirFd, int flags, const char* what, const AnsiString& shown,
                   struct stat* opened, const TDirectory* awaiting)
{
    // O_NONBLOCK keeps the open from hanging, and O_NOCTTY from gaining a controlling terminal,
    // should the name by now lead to something other than a regular file.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const std::string proc = "/proc/self/fd/" + std::to_string(file.path.Get());
    const auto open = [&] {
        TDescriptor fd(::open(proc.c_str(), flags));
        // For a link, file.name is the link's text, which Resolve also opened without O_NOFOLLOW.
        // Errors other than ENOENT, such as a refused permission, stand as they are.
        if (fd.Get() < 0 && errno == ENOENT)
            fd = TDescriptor(::openat(dirFd, file.name.c_str(), flags | (file.isLink ? 0 : O_NOFOLLOW)));
        return fd;
    };
    TDescriptor fd = open();
    if (fd.Get() < 0 && (errno == EMFILE || errno == ENFILE) && awaiting) {
        awaiting->AwaitDescriptors();
        fd = open();
    }
    if (fd.Get() < 0) throw Exception(FileError(what, shown, errno));
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) throw Exception(FileError(what, shown, errno));
    // The open by name may have reached a file put there since Resolve. opened is written only
    // after this check, so it stays untouched when this throws.
    if (!SameFile(st, file.st)) throw Exception(FileError(what, shown, ChangedSinceRead));
    if (opened) *opened = st;
    return fd;
}

TLocation Locate(const TResolved& file, const TDirectory& directory, const AnsiString& shown)
{
    // Without a link, dirFd is borrowed from directory and ownDirectory stays empty, so directory
    // must outlive the location.
    TLocation location{TDescriptor(), directory.Descriptor(), file.name};
    if (!file.isLink) return location;
    char real[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(file.path.Get());
    // The kernel gives the path of the held file with its links resolved; realpath is the way to
    // it where /proc gives none.
    const ssize_t n = ::readlink(proc.c_str(), real, sizeof real - 1);
    AnsiString path;
    if (n > 0) {
        path.assign(real, static_cast<std::size_t>(n));
    } else if (char* resolved = ::realpath((directory.Path() + "/" + file.name).c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    } else {
        throw Exception(FileError("Cannot write", shown, errno));
    }
    // "/srv/a/x.cpp" has its last slash at 6, giving "/srv/a" and "x.cpp". For "/x.cpp" the slash
    // is at 0 and the part before it empty, hence the separate "/".
    const std::size_t slash = path.rfind('/');
    const AnsiString parent = slash == 0 ? "/" : path.substr(0, slash);
    location.ownDirectory = TDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (location.ownDirectory.Get() < 0) throw Exception(FileError("Cannot write", shown, errno));
    location.dirFd = location.ownDirectory.Get();
    location.name = path.substr(slash + 1);
    return location;
}

TLocation CheckedLocation(const TDirectory& directory, const AnsiString& name, const struct stat& read,
                          const AnsiString& shown)
{
    const TResolved file = Resolve(directory, name, "Cannot write", shown);
    if (!UnchangedSinceRead(file.st, read)) throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
    TLocation location = Locate(file, directory, shown);
    // For a link, Locate reached the parent directory through a path, so the name found there is
    // compared with the file as read once more.
    if (!StillHolds(location.dirFd, location.name, read))
        throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
    // Replacing a name asks for permission on the directory alone, so the file's own write
    // permission has to be asked for here. AT_EACCESS judges by the effective user, as a real
    // write would.
    if (::faccessat(location.dirFd, location.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        throw Exception(WriteRefusal("Cannot create", shown, errno, file.st));
    return location;
}

} // namespace SourceFileParts

TSourceFile::TSourceFile(const TDirectory& directory, const AnsiString& name)
    : FDirectory(directory), FShown(directory.Shown(name))
{
    if (TDryRun* dry = directory.DryRun()) {
        // The name itself, then what a link leads to, may be a file the run
        // would have written.
        FPlace = dry->Here(name);
        const TDryRun::TFile* written = dry->Find(FPlace);
        // Stays empty only when the name itself was found as written, and that case returns before
        // file is used below.
        std::optional<TResolved> file;
        if (!written) {
            file = Resolve(directory, name, "Cannot open", FShown);
            if (file->isLink) {
                const TLocation location = Locate(*file, directory, FShown);
                // A link's place becomes that of its target, so content written under the target's
                // own name is found through the link too.
                FPlace = TDryRun::In(location.dirFd, location.name);
                written = dry->Find(FPlace);
            }
        }
        if (written) {
            FWritten = written->content;
            FStat = written->st;
            return;
        }
        FFd = Reopen(*file, directory.Descriptor(), O_RDONLY, "Cannot open", FShown, nullptr, &directory);
        if (::fstat(FFd.Get(), &FStat) != 0) throw Exception(FileError("Cannot read", FShown, errno));
        return;
    }
    // What is pending under this name, or for this very file, must be in
    // place first: the run reads what one file at a time would have left.
    // A save that takes its name while the name is resolved (a link to the
    // file it replaces) is gone from the queue by the look at it, so the
    // name is resolved again.
    if (directory.Pending(name)) directory.Settle();
    for (;;) {
        // Taken before Resolve and compared after the look at the queue: a count gone from 3 to 4
        // means a save landed in between, and the resolved file may be the replaced one.
        const std::size_t committed = directory.Committed();
        TResolved file = Resolve(directory, name, "Cannot open", FShown);
        // The first look knew only the name; the key, known once the file is resolved, also finds
        // a save pending for the same file under another name.
        if (const TFileKey key = KeyOf(file.st); directory.Pending(name, &key)) {
            directory.Settle();
            continue;
        }
        if (directory.Committed() != committed) continue;
        FFd = Reopen(file, directory.Descriptor(), O_RDONLY, "Cannot open", FShown, &FStat, &directory);
        return;
    }
}

// Follows no link: O_NOFOLLOW holds the link itself, which RequireRegular then refuses. Pending
// saves are neither looked at nor waited for, so StillCurrent has to be asked before the content
// is relied on.
TSourceFile::TSourceFile(const TDirectory& directory, const AnsiString& name, TAhead)
    : FDirectory(directory), FShown(directory.Shown(name))
{
    TResolved file;
    file.name = name;
    file.path = TDescriptor(::openat(directory.Descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (file.path.Get() < 0 || ::fstat(file.path.Get(), &file.st) != 0)
        throw Exception(FileError("Cannot open", FShown, errno));
    RequireRegular(file.st, "Cannot open", FShown);
    // Through /proc the very inode looked at is opened, so its look stands
    // for the file's status: the read checks it once it ends.
    const std::string proc = "/proc/self/fd/" + std::to_string(file.path.Get());
    FFd = TDescriptor(::open(proc.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // After a failure Reopen tries again, by name where /proc is absent, and throws if that fails
    // too.
    if (FFd.Get() >= 0) FStat = file.st;
    else FFd = Reopen(file, directory.Descriptor(), O_RDONLY, "Cannot open", FShown, &FStat);
}

// Null stands for every reason not to have the file: too large, a link, changed while read, or any
// error. Nothing is thrown to the caller.
std::unique_ptr<TSourceFile> TSourceFile::ReadAhead(const TDirectory& directory, const AnsiString& name,
                                                    std::size_t largest)
{
    try {
        std::unique_ptr<TSourceFile> file(new TSourceFile(directory, name, TAhead{}));
        const auto size = static_cast<std::size_t>(file->FStat.st_size);
        if (size > largest) return nullptr;
        // ReadInto asks for one byte more than the size to notice growth: a file of 100 bytes
        // needs room for 101.
        file->FRead = std::make_shared_for_overwrite<char[]>(size + 1);
        file->ReadInto(file->FRead.get(), size);
        return file;
    } catch (...) {
        return nullptr;
    }
}

// FStat stays, so Size and StillCurrent still answer, while Ahead turns empty. Reading from disk
// is no longer possible after this.
void TSourceFile::Release()
{
    FRead.reset();
    FFd = TDescriptor();
}

bool TSourceFile::StillCurrent(const AnsiString& name) const
{
    // Works from the stored status and not the descriptor. A pending save does not show on disk
    // yet, so the queue is asked besides the name.
    const TFileKey key = KeyOf(FStat);
    return !FDirectory.Pending(name, &key) && StillHolds(FDirectory.Descriptor(), name, FStat);
}
