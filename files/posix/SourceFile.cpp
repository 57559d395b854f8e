#include "files/SourceFile.h"

#include "text/ByteSearch.h"
#include "files/CommitQueue.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/Freer.h"
#include "files/posix/Flush.h"
#include "files/SaveSeam.h"
#include "text/SysUtils.h"
#include "files/posix/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const ChangedWhileRead = "The file changed while it was read";
const char* const NotRegular = "Not a regular file";
const char* const StrangersLink = "Not following a link owned by another user";
const char* const AccessAcl = "system.posix_acl_access";

void RequireRegular(const struct stat& st, const char* what, const AnsiString& shown)
{
    if (S_ISDIR(st.st_mode)) throw Exception(FileError(what, shown, EISDIR));
    if (!S_ISREG(st.st_mode)) throw Exception(FileError(what, shown, NotRegular));
}

// Written in pieces of this size, each one of at least WrittenBack bytes
// sent on to the disk at once, so that a large file's flush finds most of it
// written; small files are sent on whole once written.
constexpr std::size_t WritePiece = std::size_t{8} << 20;
constexpr std::size_t WrittenBack = std::size_t{1} << 20;

// A file at least this large may be sparse: its holes are looked for
// before it is read.
constexpr off_t HoledSize = off_t{4} << 20;

// Writes data at the file's position, which is at (for the writeback's range).
void WriteAll(int fd, std::string_view data, const AnsiString& shown, std::size_t at = 0)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t piece = std::min(WritePiece, data.size() - done);
        for (std::size_t written = 0; written < piece;) {
            const ssize_t n = ::write(fd, data.data() + done + written, piece - written);
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing would take nothing for ever.
            if (n <= 0) throw Exception(FileError("Cannot write", shown, n == 0 ? EIO : errno));
            written += static_cast<std::size_t>(n);
        }
        if (piece >= WrittenBack) StartWriteback(fd, static_cast<long long>(at + done), static_cast<long long>(piece));
        done += piece;
    }
}

// Reads what is there at offset, up to size bytes; 0 at the end of the file.
std::size_t ReadSome(int fd, char* buffer, std::size_t size, off_t offset, const AnsiString& shown)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, offset);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw Exception(FileError("Cannot read", shown, errno));
    }
}

// Flushes the data to the disk, so that a power cut after the rename cannot
// leave the name pointing at a file whose content was never written.
void Sync(int fd, const AnsiString& shown)
{
    if (const int error = FlushData(fd)) throw Exception(FileError("Cannot write", shown, error));
    AtSaveStep(TSaveStep::DataFlushed, shown);
}

void Close(TDescriptor& fd, const AnsiString& shown)
{
    if (const int error = fd.Close()) throw Exception(FileError("Cannot write", shown, error));
}

// The regular file that a name of the run's directory stands for, held by an
// O_PATH descriptor: checked without being opened.
struct TResolved {
    TDescriptor path;
    struct stat st;
    // How to reach it again from the directory: the name itself, or the text
    // of the link that the name is.
    AnsiString name;
    bool isLink = false;
};

TResolved Resolve(const TDirectory& directory, const AnsiString& name, const char* what, const AnsiString& shown)
{
    const int dirFd = directory.Descriptor();
    TResolved found;
    found.name = name;
    found.path = TDescriptor(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (found.path.Get() < 0 || ::fstat(found.path.Get(), &found.st) != 0)
        throw Exception(FileError(what, shown, errno));
    if (S_ISLNK(found.st.st_mode)) {
        if (found.st.st_uid != ::geteuid() && found.st.st_uid != directory.Owner())
            throw Exception(FileError(what, shown, StrangersLink));
        // The link's own text, read from the link that was checked, so that a
        // link swapped in meanwhile is not the one followed.
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(found.path.Get(), "", target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) throw Exception(FileError(what, shown, errno));
        found.name.assign(target, static_cast<std::size_t>(n));
        found.isLink = true;
        found.path = TDescriptor(::openat(dirFd, found.name.c_str(), O_PATH | O_CLOEXEC));
        if (found.path.Get() < 0 || ::fstat(found.path.Get(), &found.st) != 0)
            throw Exception(FileError(what, shown, errno));
    }
    RequireRegular(found.st, what, shown);
    return found;
}

// Opens the resolved file with flags. Through /proc the open reaches the very
// inode that was checked; without /proc the name is opened again and must
// still be that file.
// opened, when given, gets the reopened file's status.
TDescriptor Reopen(const TResolved& file, int dirFd, int flags, const char* what, const AnsiString& shown,
                   struct stat* opened = nullptr)
{
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const std::string proc = "/proc/self/fd/" + std::to_string(file.path.Get());
    TDescriptor fd(::open(proc.c_str(), flags));
    if (fd.Get() < 0 && errno == ENOENT)
        fd = TDescriptor(::openat(dirFd, file.name.c_str(), flags | (file.isLink ? 0 : O_NOFOLLOW)));
    if (fd.Get() < 0) throw Exception(FileError(what, shown, errno));
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) throw Exception(FileError(what, shown, errno));
    if (!SameFile(st, file.st)) throw Exception(FileError(what, shown, ChangedSinceRead));
    if (opened) *opened = st;
    return fd;
}

// Whether an attribute is the file's own, to be kept or the save refused.
// The others (security labels, trusted data) are the system's to set.
bool MustKeep(const char* name) { return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, AccessAcl) == 0; }

// The names of the extended attributes of fd, NUL-separated.
std::vector<char> AttributeNames(int fd, const AnsiString& shown)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};
        if (size < 0) throw Exception(FileError("Cannot read", shown, errno));
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) throw Exception(FileError("Cannot read", shown, errno));
    }
}

// Copies the extended attributes, ACLs among them, of from to to. An
// attribute that cannot be kept refuses the save, unless it is one that the
// system sets itself. inherited: to got an ACL of its directory's default.
void CopyAttributes(int from, int to, bool inherited, const AnsiString& shown)
{
    const std::vector<char> names = AttributeNames(from, shown);
    bool hasAcl = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        ssize_t size;
        for (;;) {
            size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<std::size_t>(size));
            size = size == 0 ? 0 : ::fgetxattr(from, name, value.data(), value.size());
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0 && errno == ENODATA) continue;
        if (size >= 0 && ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) == 0) {
            hasAcl = hasAcl || std::strcmp(name, AccessAcl) == 0;
            continue;
        }
        if (MustKeep(name))
            throw Exception(
                FileError("Cannot write", shown,
                          (AnsiString("Cannot keep its attribute \"") + name + "\": " + std::strerror(errno)).c_str()));
    }
    // A default ACL of the directory gave the new file one that the old
    // file did not have; left, it could open the copy to more people.
    if (!hasAcl && inherited) ::fremovexattr(to, AccessAcl);
}

// Gives the new file to the old file's owner and group, its attributes and
// its permission bits. Where the owner or group cannot be kept, the bits that
// would reach other people than before are dropped, so access never widens.
void TakeOwnerAndMode(int from, const struct stat& like, int to, bool inherited, const AnsiString& shown)
{
    struct stat now;
    if (::fstat(to, &now) != 0) throw Exception(FileError("Cannot write", shown, errno));
    if (now.st_uid != like.st_uid || now.st_gid != like.st_gid) {
        // Owner first: changing it may clear the set-id bits that fchmod restores.
        if (::fchown(to, like.st_uid, like.st_gid) != 0) (void)!::fchown(to, static_cast<uid_t>(-1), like.st_gid);
        if (::fstat(to, &now) != 0) throw Exception(FileError("Cannot write", shown, errno));
    }
    CopyAttributes(from, to, inherited, shown);
    mode_t mode = like.st_mode & 07777;
    if (now.st_uid != like.st_uid) mode &= ~S_ISUID;
    if (now.st_gid != like.st_gid) mode &= ~(S_ISGID | S_IRWXG);
    if (::fchmod(to, mode) != 0) throw Exception(FileError("Cannot write", shown, errno));
}

// Rewrites an open file whose directory refuses new files. Reserving the
// space first means a full disk is found before an old byte is overwritten,
// where the file system can reserve.
void WriteInPlace(TDescriptor& fd, std::string_view data, const AnsiString& shown)
{
    if (!data.empty() && ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        throw Exception(FileError("Cannot write", shown, errno));
    WriteAll(fd.Get(), data, shown);
    if (::ftruncate(fd.Get(), static_cast<off_t>(data.size())) != 0)
        throw Exception(FileError("Cannot write", shown, errno));
    Sync(fd.Get(), shown);
    Close(fd, shown);
}

// Writes data to the temporary, gives it the owner, group, attributes and
// mode of the file like (open as likeFd) where there is one (inherited: the
// temporary's directory has a default ACL), and starts its
// way to the disk; the flush that waits for it comes as it is committed.
void Fill(TTemporaryFile& temporary, std::string_view data, int likeFd, const struct stat* like, bool inherited,
          const AnsiString& shown)
{
    WriteAll(temporary.Fd(), data, shown, 0);
    if (like) TakeOwnerAndMode(likeFd, *like, temporary.Fd(), inherited, shown);
    StartWriteback(temporary.Fd());
}

// A save as POSIX takes it: the temporary's data flushed, then renamed over
// the name in its directory once the name is checked to hold what it
// replaces.
class TPosixSave : public TDiskSave {
public:
    bool Flush() noexcept override
    {
        FFlushError = FlushData(temporary->Fd());
        return FFlushError == 0;
    }

    bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) override
    {
        if (FFlushError != 0) {
            failure.emplace(FileError("Cannot write", shown, FFlushError));
            return false;
        }
        if (replaces) AtSaveStep(TSaveStep::BeforeRename, shown);
        // The last look before the rename: a name swapped or a file written
        // since it was read keeps what it holds.
        if (replaces && !StillHolds(dirFd, name, *replaces)) {
            failure.emplace(FileError("Cannot write", shown, ChangedSinceRead));
            return false;
        }
        if (const int error = temporary->RenameTo(name)) {
            failure.emplace(FileError("Cannot write", shown, error));
            return false;
        }
        AtSaveStep(TSaveStep::Renamed, shown);
        if (ownDirectory.Get() < 0) directory.NoteChange();
        else if (const int error = FlushDirectory(ownDirectory.Get()))
            failure.emplace(FileError("Cannot write", shown, error));
        return true;
    }

    bool Release() noexcept override
    {
        temporary.reset();
        return replacedHeld.Get() >= 0;
    }

    std::unique_ptr<TTemporaryFile> temporary;
    // The directory of the name: the run's, or one opened for a link's target.
    TDescriptor ownDirectory;
    int dirFd = -1;
    AnsiString name;
    // For a rewritten file: what the name must still hold at the rename.
    std::optional<struct stat> replaces;
    // The file it replaces, held open so that the rename does not free it:
    // freeing a file may wait for the disk (a discard, on a file system
    // mounted to discard freed blocks), and is left to the queue's freeing
    // threads, which release the save.
    TDescriptor replacedHeld;

private:
    int FFlushError = 0;
};

// Adds bytes to a save's temporary; written in many small pieces, the file
// is sent on to the disk as a large one is.
void Append(TPendingSave& save, TPosixSave& disk, std::size_t& sent, std::string_view bytes)
{
    WriteAll(disk.temporary->Fd(), bytes, save.shown, save.bytes);
    save.bytes += bytes.size();
    if (bytes.size() >= WrittenBack) {
        sent = save.bytes;
    } else if (save.bytes - sent >= WrittenBack) {
        StartWriteback(disk.temporary->Fd(), static_cast<long long>(sent), static_cast<long long>(save.bytes - sent));
        sent = save.bytes;
    }
}

// Pieces of a save smaller than this are gathered, up to GatheredSize, before
// they are written, so that a small file takes one write; larger ones are
// written as they come.
constexpr std::size_t WrittenAsIs = std::size_t{64} << 10;
constexpr std::size_t GatheredSize = std::size_t{1} << 20;

bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM; }

// What making a temporary in the directory open as dirFd would meet, for a
// dry run, which makes none: 0 when it may.
int WouldCreate(int dirFd) { return ::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno; }

// Where a resolved file's name lives: the run's directory, or for a link
// the directory of the file it leads to, opened here.
struct TLocation {
    TDescriptor ownDirectory;
    int dirFd;
    AnsiString name;
};

TLocation Locate(const TResolved& file, const TDirectory& directory, const AnsiString& shown)
{
    TLocation location{TDescriptor(), directory.Descriptor(), file.name};
    if (!file.isLink) return location;
    char real[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(file.path.Get());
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
    const std::size_t slash = path.rfind('/');
    const AnsiString parent = slash == 0 ? "/" : path.substr(0, slash);
    location.ownDirectory = TDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (location.ownDirectory.Get() < 0) throw Exception(FileError("Cannot write", shown, errno));
    location.dirFd = location.ownDirectory.Get();
    location.name = path.substr(slash + 1);
    return location;
}

// The checks of a replacement before anything is written: the name must
// still hold the file as read, and be writable where it lives. Tells where
// that is.
TLocation CheckedLocation(const TDirectory& directory, const AnsiString& name, const struct stat& read,
                          const AnsiString& shown)
{
    const TResolved file = Resolve(directory, name, "Cannot write", shown);
    if (!Unchanged(file.st, read)) throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
    TLocation location = Locate(file, directory, shown);
    if (!StillHolds(location.dirFd, location.name, read))
        throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
    if (::faccessat(location.dirFd, location.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        throw Exception(FileError("Cannot create", shown, errno));
    return location;
}

// Gives held, a content in memory, to piece as a file's read would.
void GiveInPieces(std::string_view held, const TSourceFile::TPieceReader& piece)
{
    std::size_t at = 0;
    do {
        if (!piece(held.substr(at, SourcePieceSize))) return;
        at += SourcePieceSize;
    } while (at < held.size());
}

} // namespace

std::size_t SourcePieceSize = std::size_t{1} << 20;

struct TSourceFile::TStreamedSave {
    // Adds bytes in order, gathering small pieces (see WrittenAsIs).
    void Add(std::string_view bytes)
    {
        const bool asIs = bytes.size() >= WrittenAsIs;
        // What was gathered goes first, in its place before the piece.
        if (!gathered.empty() && (asIs || gathered.size() + bytes.size() > GatheredSize)) WriteGathered();
        if (asIs) Append(save, *disk, sent, bytes);
        else gathered.append(bytes);
    }

    void WriteGathered()
    {
        if (gathered.empty()) return;
        Append(save, *disk, sent, gathered);
        gathered.clear();
    }

    // Handed on as save, with disk as its steps.
    TPendingSave save;
    std::unique_ptr<TPosixSave> disk = std::make_unique<TPosixSave>();
    AnsiString gathered;
    // How much of it has been sent on to the disk.
    std::size_t sent = 0;
    // Whether its temporary got an ACL of its directory's default.
    bool inherits = false;
    // Where the directory refuses new files: rewritten in place once whole.
    bool inPlace = false;
    // In a dry run, where it would go, and whether it is kept there for a
    // later file of the run to read.
    TDryRun::TPlace dryPlace;
    bool kept = false;
    // What is held of it: in place, or kept.
    AnsiString content;
};

TSourceFile::TSourceFile(const TDirectory& directory, const AnsiString& name)
    : FDirectory(directory), FShown(directory.Shown(name))
{
    if (TDryRun* dry = directory.DryRun()) {
        // The name itself, then what a link leads to, may be a file the run
        // would have written.
        FPlace = dry->Here(name);
        const TDryRun::TFile* written = dry->Find(FPlace);
        std::optional<TResolved> file;
        if (!written) {
            file = Resolve(directory, name, "Cannot open", FShown);
            if (file->isLink) {
                const TLocation location = Locate(*file, directory, FShown);
                FPlace = TDryRun::In(location.dirFd, location.name);
                written = dry->Find(FPlace);
            }
        }
        if (written) {
            FWritten = written->content;
            FStat = written->st;
            return;
        }
        FFd = Reopen(*file, directory.Descriptor(), O_RDONLY, "Cannot open", FShown);
        if (::fstat(FFd.Get(), &FStat) != 0) throw Exception(FileError("Cannot read", FShown, errno));
        return;
    }
    // What is pending under this name, or for this very file, must be in
    // place first: the run reads what one file at a time would have left.
    if (directory.Pending(name)) directory.Settle();
    TResolved file = Resolve(directory, name, "Cannot open", FShown);
    if (const TFileKey key = KeyOf(file.st); directory.Pending(name, &key)) {
        directory.Settle();
        file = Resolve(directory, name, "Cannot open", FShown);
    }
    FFd = Reopen(file, directory.Descriptor(), O_RDONLY, "Cannot open", FShown, &FStat);
}

TSourceFile::TSourceFile(const TDirectory& directory, const AnsiString& name, TAhead)
    : FDirectory(directory), FShown(directory.Shown(name))
{
    TResolved file;
    file.name = name;
    file.path = TDescriptor(::openat(directory.Descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (file.path.Get() < 0 || ::fstat(file.path.Get(), &file.st) != 0)
        throw Exception(FileError("Cannot open", FShown, errno));
    RequireRegular(file.st, "Cannot open", FShown);
    FFd = Reopen(file, directory.Descriptor(), O_RDONLY, "Cannot open", FShown, &FStat);
}

std::unique_ptr<TSourceFile> TSourceFile::ReadAhead(const TDirectory& directory, const AnsiString& name,
                                                    std::size_t largest)
{
    try {
        std::unique_ptr<TSourceFile> file(new TSourceFile(directory, name, TAhead{}));
        const auto size = static_cast<std::size_t>(file->FStat.st_size);
        if (size > largest) return nullptr;
        file->FRead = std::make_shared_for_overwrite<char[]>(size + 1);
        file->ReadInto(file->FRead.get(), size);
        return file;
    } catch (...) {
        return nullptr;
    }
}

bool TSourceFile::StillCurrent(const AnsiString& name) const
{
    const TFileKey key = KeyOf(FStat);
    return !FDirectory.Pending(name, &key) && StillHolds(FDirectory.Descriptor(), name, FStat);
}

TSourceFile::~TSourceFile()
{
    // What was begun and not ended is let go; a large one takes time to free.
    for (const std::unique_ptr<TStreamedSave>* save : {&FCopy, &FReplacement}) {
        if (!*save || !(*save)->disk || !(*save)->disk->temporary) continue;
        try {
            TFreer::Free(std::move((*save)->disk->temporary));
        } catch (...) {
            // No memory to hand it on: freed here, as it goes.
        }
    }
}

void TSourceFile::LetGoAtOnce() const noexcept
{
    for (const std::unique_ptr<TStreamedSave>* save : {&FCopy, &FReplacement})
        if (*save && (*save)->disk) (*save)->disk->temporary.reset();
}

std::size_t TSourceFile::Size() const { return static_cast<std::size_t>(FStat.st_size); }

std::string_view TSourceFile::Ahead() const
{
    return FRead ? std::string_view(FRead.get(), static_cast<std::size_t>(FStat.st_size)) : std::string_view();
}

AnsiString TSourceFile::ReadAll() const
{
    if (FWritten) return *FWritten;
    const auto size = static_cast<std::size_t>(FStat.st_size);
    AnsiString data(size + 1, '\0');
    ReadInto(data.data(), size);
    data.resize(size);
    return data;
}

void TSourceFile::Read(const TPieceReader& piece) const
{
    if (FWritten) {
        GiveInPieces(*FWritten, piece);
        return;
    }
    const auto size = static_cast<std::size_t>(FStat.st_size);
    if (!FRead && size <= SourcePieceSize) {
        FRead = std::make_shared_for_overwrite<char[]>(size + 1);
        ReadInto(FRead.get(), size);
    }
    if (FRead) {
        GiveInPieces(std::string_view(FRead.get(), size), piece);
        return;
    }
    // One buffer for every read of the thread: fresh memory costs a fault a
    // page the first time it is touched.
    thread_local std::vector<char> buffer;
    buffer.resize(SourcePieceSize + 1);
    ::posix_fadvise(FFd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t wanted = std::min(SourcePieceSize, size - at);
        std::size_t got = 0;
        while (got < wanted) {
            const std::size_t n =
                ReadSome(FFd.Get(), buffer.data() + got, wanted - got, static_cast<off_t>(at + got), FShown);
            if (n == 0) break;
            got += n;
        }
        // Cut short by another program: what was read is not the file.
        if (got < wanted) throw Exception(FileError("Cannot read", FShown, ChangedWhileRead));
        at += got;
        if (!piece(std::string_view(buffer.data(), got))) break;
    }
    // A byte past the end, or another size or time, is another program's write.
    struct stat after;
    if ((at == size && ReadSome(FFd.Get(), buffer.data(), 1, static_cast<off_t>(size), FShown) != 0) ||
        ::fstat(FFd.Get(), &after) != 0 || !Unchanged(after, FStat))
        throw Exception(FileError("Cannot read", FShown, ChangedWhileRead));
}

bool TSourceFile::HasHole() const
{
    if (FWritten || FRead || FStat.st_size < HoledSize) return false;
    const off_t hole = ::lseek(FFd.Get(), 0, SEEK_HOLE);
    return hole >= 0 && hole < FStat.st_size;
}

bool TSourceFile::DataHolds(std::string_view pattern) const
{
    if (pattern.empty()) return false;
    // Each piece starts with the end of the one before, where an occurrence
    // may have begun.
    const std::size_t kept = pattern.size() - 1;
    std::vector<char> buffer(std::max(SourcePieceSize, 2 * pattern.size()));
    const off_t size = FStat.st_size;
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(FFd.Get(), at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;
        if (data < 0) throw Exception(FileError("Cannot read", FShown, errno));
        off_t end = ::lseek(FFd.Get(), data, SEEK_HOLE);
        if (end < 0 || end > size) end = size;
        // A hole holds only NULs, so no occurrence goes across one.
        std::size_t held = 0;
        for (off_t p = data; p < end;) {
            const std::size_t wanted = std::min(buffer.size() - held, static_cast<std::size_t>(end - p));
            const std::size_t n = ReadSome(FFd.Get(), buffer.data() + held, wanted, p, FShown);
            if (n == 0) break;
            held += n;
            p += static_cast<off_t>(n);
            if (FindBytes(buffer.data(), held, pattern.data(), pattern.size())) return true;
            const std::size_t keep = std::min(kept, held);
            std::memmove(buffer.data(), buffer.data() + held - keep, keep);
            held = keep;
        }
        at = end;
    }
    return false;
}

void TSourceFile::ReadInto(char* buffer, std::size_t size) const
{
    // One byte more is asked for than the file should hold: a read that
    // stops short of it has met the end, so most files take one read. A
    // file that grew since it was opened is being written by another
    // program, and following it could go on for ever while rewriting it
    // would drop what it writes next.
    std::size_t used = 0;
    while (used <= size) {
        const std::size_t wanted = size + 1 - used;
        const std::size_t n = ReadSome(FFd.Get(), buffer + used, wanted, static_cast<off_t>(used), FShown);
        used += n;
        if (n == 0 || (n < wanted && used == size)) break;
    }
    struct stat after;
    if (::fstat(FFd.Get(), &after) != 0) throw Exception(FileError("Cannot read", FShown, errno));
    if (used != size || !Unchanged(after, FStat)) throw Exception(FileError("Cannot read", FShown, ChangedWhileRead));
}

bool TSourceFile::SaveCopy(const AnsiString& copyName, std::string_view data) const
{
    const bool replaces = BeginCopy(copyName);
    AppendCopy(data);
    EndCopy();
    return replaces;
}

bool TSourceFile::BeginCopy(const AnsiString& copyName) const
{
    FCopy = std::make_unique<TStreamedSave>();
    FCopy->save.shown = FDirectory.Shown(copyName);
    FCopy->disk->name = copyName;
    FCopy->save.runName = copyName;
    const AnsiString& shown = FCopy->save.shown;
    const int dirFd = FDirectory.Descriptor();
    FCopy->disk->dirFd = dirFd;
    TDryRun* const dry = FDirectory.DryRun();
    if (dry) {
        // A copy the run would have written already: replaced if writable.
        const TDryRun::TPlace place = dry->Here(copyName);
        if (const TDryRun::TFile* written = dry->Find(place)) {
            if (!MayWrite(written->st)) throw Exception(FileError("Cannot create", shown, EACCES));
            FCopy->dryPlace = place;
            FCopy->kept = true;
            return true;
        }
    }
    if (FDirectory.Pending(copyName)) FDirectory.Settle();
    struct stat old;
    const bool exists = ::fstatat(dirFd, copyName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) throw Exception(FileError("Cannot create", shown, errno));
    // A link there is only a name to replace; what it leads to is not ours.
    const bool isFile = exists && !S_ISLNK(old.st_mode);
    if (isFile) {
        RequireRegular(old, "Cannot create", shown);
        // A read-only file stays refused even where its directory would let
        // a new file take its name, unless it is the user's own: the backup's
        // name is the run's to overwrite, and earlier versions left the
        // backup of a read-only file read-only, which would refuse every run.
        if (::faccessat(dirFd, copyName.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
            (errno != EACCES || old.st_uid != ::geteuid()))
            throw Exception(FileError("Cannot create", shown, errno));
    }

    if (dry) {
        // What the temporary, or else the rewrite in place, would meet.
        if (const int error = WouldCreate(dirFd)) {
            if (!isFile || !RefusesNewFiles(error)) throw Exception(FileError("Cannot create", shown, error));
            if (::geteuid() != 0 && old.st_uid != ::geteuid()) throw Exception(FileError("Cannot write", shown, EPERM));
        }
        FCopy->dryPlace = dry->Here(copyName);
        FCopy->kept = dry->Keeps(FCopy->dryPlace, exists ? &old : nullptr, true);
        return exists;
    }
    std::unique_ptr<TTemporaryFile> temporary = FDirectory.NewTemporary(dirFd);
    if (temporary->Error() != 0) {
        if (!isFile || !RefusesNewFiles(temporary->Error()))
            throw Exception(FileError("Cannot create", shown, temporary->Error()));
        // Rewritten in place once whole: the directory takes no temporary.
        FCopy->inPlace = true;
        return exists;
    }
    FCopy->disk->temporary = std::move(temporary);
    return exists;
}

void TSourceFile::AppendCopy(std::string_view bytes) const
{
    if (FCopy->kept || FCopy->inPlace) {
        FCopy->content.append(bytes);
        return;
    }
    if (FDirectory.DryRun()) return;
    try {
        FCopy->Add(bytes);
    } catch (...) {
        LetGoAtOnce();
        throw;
    }
}

void TSourceFile::EndCopy() const
{
    const std::unique_ptr<TStreamedSave> copy = std::move(FCopy);
    if (TDryRun* dry = FDirectory.DryRun()) {
        if (copy->kept) dry->Write(copy->dryPlace, std::move(copy->content), FStat);
        return;
    }
    const AnsiString& shown = copy->save.shown;
    if (copy->inPlace) {
        // In place, at once: what is pending goes first, as it came first.
        FDirectory.Settle();
        TResolved file = Resolve(FDirectory, copy->disk->name, "Cannot create", shown);
        TDescriptor fd = Reopen(file, copy->disk->dirFd, O_RDWR, "Cannot create", shown);
        // Private before it holds the content: the old copy may have been
        // open to more people than this file is.
        if (::fchmod(fd.Get(), FStat.st_mode & 0777) != 0) throw Exception(FileError("Cannot write", shown, errno));
        WriteInPlace(fd, copy->content, shown);
        return;
    }
    try {
        copy->WriteGathered();
    } catch (...) {
        LetGoAtOnce();
        throw;
    }
    TakeOwnerAndMode(FFd.Get(), FStat, copy->disk->temporary->Fd(), FDirectory.HasDefaultAcl(), shown);
    StartWriteback(copy->disk->temporary->Fd());
    copy->save.disk = std::move(copy->disk);
    FDirectory.Save(std::move(copy->save));
    FCopyPending = true;
}

void TSourceFile::Replace(const AnsiString& name, std::string_view data) const
{
    BeginReplace(name);
    AppendReplacement(data);
    EndReplace();
}

void TSourceFile::BeginReplace(const AnsiString& name) const
{
    FReplacement = std::make_unique<TStreamedSave>();
    FReplacement->save.runName = name;
    if (FDirectory.DryRun()) {
        BeginDryReplace(name);
        return;
    }
    const AnsiString shown = FDirectory.Shown(name);
    TLocation location = CheckedLocation(FDirectory, name, FStat, shown);
    FReplacement->save.shown = shown;
    std::unique_ptr<TTemporaryFile> temporary = FDirectory.NewTemporary(location.dirFd);
    if (temporary->Error() != 0) {
        if (!RefusesNewFiles(temporary->Error()))
            throw Exception(FileError("Cannot create", shown, temporary->Error()));
        // Rewritten in place once whole, after the file has been read.
        FReplacement->inPlace = true;
        return;
    }
    FReplacement->inherits =
        location.ownDirectory.Get() < 0 ? FDirectory.HasDefaultAcl() : HasDefaultAcl(location.dirFd);
    TPosixSave& disk = *FReplacement->disk;
    disk.temporary = std::move(temporary);
    disk.ownDirectory = std::move(location.ownDirectory);
    disk.dirFd = location.dirFd;
    disk.name = location.name;
    disk.replaces = FStat;
    FReplacement->save.replaces = KeyOf(FStat);
}

void TSourceFile::BeginDryReplace(const AnsiString& name) const
{
    TDryRun& dry = *FDirectory.DryRun();
    const AnsiString shown = FDirectory.Shown(name);
    if (FWritten) {
        // The run's own file: nobody else has written it meanwhile.
        if (!MayWrite(FStat)) throw Exception(FileError("Cannot create", shown, EACCES));
        FReplacement->dryPlace = FPlace;
    } else {
        const TLocation location = CheckedLocation(FDirectory, name, FStat, shown);
        // A directory that refuses the temporary has the file rewritten in
        // place, which the checks above allow.
        const int error = WouldCreate(location.dirFd);
        if (error != 0 && !RefusesNewFiles(error)) throw Exception(FileError("Cannot create", shown, error));
        FReplacement->dryPlace = TDryRun::In(location.dirFd, location.name);
    }
    FReplacement->kept = dry.Keeps(FReplacement->dryPlace, &FStat, false);
}

void TSourceFile::AppendReplacement(std::string_view bytes) const
{
    if (FReplacement->kept || FReplacement->inPlace) {
        FReplacement->content.append(bytes);
        return;
    }
    if (FDirectory.DryRun()) return;
    try {
        FReplacement->Add(bytes);
    } catch (...) {
        LetGoAtOnce();
        throw;
    }
}

void TSourceFile::EndReplace() const
{
    const std::unique_ptr<TStreamedSave> replacement = std::move(FReplacement);
    if (TDryRun* dry = FDirectory.DryRun()) {
        if (replacement->kept) dry->Write(replacement->dryPlace, std::move(replacement->content), FStat);
        return;
    }
    if (replacement->inPlace) {
        ReplaceInPlace(replacement->save.runName, replacement->content);
        return;
    }
    try {
        replacement->WriteGathered();
    } catch (...) {
        LetGoAtOnce();
        throw;
    }
    TPendingSave& save = replacement->save;
    TPosixSave& disk = *replacement->disk;
    TakeOwnerAndMode(FFd.Get(), FStat, disk.temporary->Fd(), replacement->inherits, save.shown);
    StartWriteback(disk.temporary->Fd());
    disk.replacedHeld = TDescriptor(::fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0));
    save.needsPrevious = FCopyPending;
    save.disk = std::move(replacement->disk);
    FDirectory.Save(std::move(save));
}

void TSourceFile::ReplaceInPlace(const AnsiString& name, std::string_view data) const
{
    const AnsiString shown = FDirectory.Shown(name);
    // At once, after what is pending (its backup among it).
    FDirectory.Settle();
    const TResolved file = Resolve(FDirectory, name, "Cannot write", shown);
    TDescriptor fd = Reopen(file, FDirectory.Descriptor(), O_RDWR, "Cannot write", shown);
    struct stat now;
    if (::fstat(fd.Get(), &now) != 0 || !Unchanged(now, FStat))
        throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
    WriteInPlace(fd, data, shown);
}

void TSourceFile::SaveNew(const TDirectory& directory, const AnsiString& name, std::string_view data)
{
    const AnsiString shown = directory.Shown(name);
    auto temporary = std::make_unique<TTemporaryFile>(directory.Descriptor(), 0666);
    if (temporary->Error() != 0) throw Exception(FileError("Cannot create", shown, temporary->Error()));
    Fill(*temporary, data, -1, nullptr, false, shown);
    auto disk = std::make_unique<TPosixSave>();
    disk->temporary = std::move(temporary);
    disk->dirFd = directory.Descriptor();
    disk->name = name;
    TPendingSave save;
    save.disk = std::move(disk);
    save.shown = shown;
    save.runName = name;
    save.bytes = data.size();
    directory.Save(std::move(save));
}
