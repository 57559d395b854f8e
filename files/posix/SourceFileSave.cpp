// Saving what replaces a file of the run, and its copies: written to a
// temporary as a stream, handed on to take its name in order.
#include "files/SourceFile.h"

#include "files/CommitQueue.h"
#include "files/InPlaceCover.h"
#include "files/SaveSeam.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/PosixInPlace.h"
#include "files/posix/PosixRemoval.h"
#include "files/posix/PosixSave.h"
#include "files/posix/StreamedSave.h"
#include "files/posix/Flush.h"
#include "files/posix/Freer.h"
#include "files/posix/SourceFileParts.h"
#include "files/posix/TemporaryFile.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "text/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <utility>
#include <unistd.h>

using namespace SourceFileParts;

namespace {

// Written in pieces of this size, each one of at least WrittenBack bytes
// sent on to the disk at once, so that a large file's flush finds most of it
// written; small files are sent on whole once written.
constexpr std::size_t WritePiece = std::size_t{8} << 20;
constexpr std::size_t WrittenBack = std::size_t{1} << 20;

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

} // namespace

void TSourceFile::TStreamedSave::Add(std::string_view bytes)
{
    const bool asIs = bytes.size() >= WrittenAsIs;
    // What was gathered goes first, in its place before the piece.
    if (!gathered.empty() && (asIs || gathered.size() + bytes.size() > GatheredSize)) WriteGathered();
    if (asIs) Append(save, *disk, sent, bytes);
    else gathered.append(bytes);
}

void TSourceFile::TStreamedSave::WriteGathered()
{
    if (gathered.empty()) return;
    Append(save, *disk, sent, gathered);
    gathered.clear();
}

void TSourceFile::TStreamedSaveDelete::operator()(TStreamedSave* save) const noexcept { delete save; }

TSourceFile::~TSourceFile()
{
    // What was begun and not ended is let go; a large one takes time to free.
    for (const TStreamedSavePtr* save : {&FCopy, &FReplacement}) {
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
    for (const TStreamedSavePtr* save : {&FCopy, &FReplacement})
        if (*save && (*save)->disk) (*save)->disk->temporary.reset();
}

bool TSourceFile::BeginCopy(const AnsiString& copyName) const
{
    FCopy = TStreamedSavePtr(new TStreamedSave());
    FCopy->save.shown = FDirectory.Shown(copyName);
    FCopy->disk->name = copyName;
    FCopy->save.runName = copyName;
    FCopy->save.copy = true;
    if (FDirectory.SaveHook()) FCopy->save.digest.emplace();
    const AnsiString& shown = FCopy->save.shown;
    const int dirFd = FDirectory.Descriptor();
    FCopy->disk->dirFd = dirFd;
    TDryRun* const dry = FDirectory.DryRun();
    if (dry) {
        // A copy the run would have written already: replaced if writable.
        const TDryRun::TPlace place = dry->Here(copyName);
        if (const TDryRun::TFile* written = dry->Find(place)) {
            if (!MayWrite(written->st)) throw Exception(WriteRefusal("Cannot create", shown, EACCES, written->st));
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
            throw Exception(WriteRefusal("Cannot create", shown, errno, old));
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
    const TStreamedSavePtr copy = std::move(FCopy);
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
        CoverInPlace(FDirectory, std::make_unique<TPosixInPlace>(fd.Get()), copy->save.runName, shown, copy->content,
                     true);
        if (::fchmod(fd.Get(), FStat.st_mode & 0777) != 0) throw Exception(FileError("Cannot write", shown, errno));
        WriteInPlace(fd, copy->content, shown);
        RewrittenInPlace(FDirectory, copy->save.runName);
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
    copy->save.followed = true;
    FDirectory.Save(std::move(copy->save));
    FCopyPending = true;
}

void TSourceFile::BeginReplace(const AnsiString& name) const
{
    FReplacement = TStreamedSavePtr(new TStreamedSave());
    FReplacement->save.runName = name;
    if (FDirectory.DryRun()) {
        BeginDryReplace(name);
        return;
    }
    const AnsiString shown = FDirectory.Shown(name);
    TLocation location = CheckedLocation(FDirectory, name, FStat, shown);
    FReplacement->save.shown = shown;
    if (FDirectory.SaveHook()) FReplacement->save.digest.emplace();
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
        if (!MayWrite(FStat)) throw Exception(WriteRefusal("Cannot create", shown, EACCES, FStat));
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

void TSourceFile::EndReplace(const TSourceFile* like) const
{
    const TStreamedSavePtr replacement = std::move(FReplacement);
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
    const TSourceFile& from = like ? *like : *this;
    TakeOwnerAndMode(from.FFd.Get(), from.FStat, disk.temporary->Fd(), replacement->inherits, save.shown);
    StartWriteback(disk.temporary->Fd());
    disk.replacedHeld = TDescriptor(::fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0));
    if (save.digest && FRead) {
        // Held until its digest is taken, and counted with what is pending.
        disk.replacedRead = FRead;
        disk.replacedSize = static_cast<std::size_t>(FStat.st_size);
        save.bytes += disk.replacedSize;
    }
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
    if (::fstat(fd.Get(), &now) != 0 || !UnchangedSinceRead(now, FStat))
        throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
    CoverInPlace(FDirectory, std::make_unique<TPosixInPlace>(fd.Get()), name, shown, data, false);
    WriteInPlace(fd, data, shown);
    RewrittenInPlace(FDirectory, name);
    // Moved away or replaced while it was written: the new content is not
    // where the name leads, which the user must hear of.
    bool moved = true;
    try {
        moved = !SameFile(Resolve(FDirectory, name, "Cannot write", shown).st, now);
    } catch (const Exception&) {
        // Nothing regular under the name any more: moved too.
    }
    if (moved) throw Exception(FileError("Cannot write", shown, ChangedSinceRead));
}

void TSourceFile::SaveNew(const TDirectory& directory, const AnsiString& name, const TContentSource& content,
                          std::uint32_t mode)
{
    const AnsiString shown = directory.Shown(name);
    auto temporary = std::make_unique<TTemporaryFile>(directory.Descriptor(), 0666);
    if (temporary->Error() != 0) throw Exception(FileError("Cannot create", shown, temporary->Error()));
    if (mode != 0 && ::fchmod(temporary->Fd(), static_cast<mode_t>(mode)) != 0)
        throw Exception(FileError("Cannot create", shown, errno));
    std::size_t written = 0;
    content([&](std::string_view piece) {
        WriteAll(temporary->Fd(), piece, shown, written);
        written += piece.size();
    });
    StartWriteback(temporary->Fd());
    auto disk = std::make_unique<TPosixSave>();
    disk->temporary = std::move(temporary);
    disk->dirFd = directory.Descriptor();
    disk->name = name;
    disk->noReplace = true;
    TPendingSave save;
    save.disk = std::move(disk);
    save.shown = shown;
    save.runName = name;
    save.bytes = written;
    save.copy = true;
    if (directory.SaveHook()) save.digest.emplace();
    directory.Save(std::move(save));
}

void TSourceFile::Remove(const AnsiString& name) const
{
    const AnsiString shown = FDirectory.Shown(name);
    struct stat now;
    if (::fstatat(FDirectory.Descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        throw Exception(FileError("Cannot remove", shown, errno));
    if (!Unchanged(now, FStat)) throw Exception(FileError("Cannot remove", shown, ChangedSinceRead));
    auto disk = std::make_unique<TPosixRemoval>();
    disk->dirFd = FDirectory.Descriptor();
    disk->name = name;
    disk->replaces = FStat;
    disk->held = TDescriptor(::fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0));
    TPendingSave save;
    save.disk = std::move(disk);
    save.shown = shown;
    save.runName = name;
    save.replaces = KeyOf(FStat);
    save.copy = true;
    FDirectory.Save(std::move(save));
}

TFileKey TSourceFile::Key() const { return KeyOf(FStat); }
