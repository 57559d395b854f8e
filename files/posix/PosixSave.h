#pragma once

#include "files/DiskSave.h"
#include "files/Directory.h"
#include "files/SaveSeam.h"
#include "files/posix/Descriptor.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/Flush.h"
#include "files/posix/PosixKeep.h"
#include "files/posix/TemporaryFile.h"
#include "text/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// A save as POSIX takes it: the temporary's data flushed, then put in the
// name's place in its directory. A rewritten file's new content is swapped
// with the file under the name, and what comes out is checked to be the file
// as it was read: another program's write that came first is never lost,
// the two being swapped back (see Take).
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
        if (replaces) {
            AtSaveStep(TSaveStep::BeforeRename, shown);
            if (const char* reason = Take(shown)) {
                failure.emplace(FileError("Cannot write", shown, reason));
                return false;
            }
        } else if (const int error = noReplace ? temporary->RenameNew(name) : temporary->RenameTo(name)) {
            // Someone made a file of that name since it was found free: theirs.
            failure.emplace(error == EEXIST && noReplace ? FileError("Cannot create", shown, ChangedSinceRead)
                                                         : FileError("Cannot write", shown, error));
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
        replacedRead.reset();
        return replacedHeld.Get() >= 0;
    }

    void Digest(TSha256& digest, AnsiString& original, const AnsiString& shown,
                const std::function<bool()>& dropped) const override
    {
        char buffer[1 << 16];
        for (off_t at = 0;;) {
            if (dropped()) return;
            const ssize_t n = ::pread(temporary->Fd(), buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Exception(FileError("Cannot keep for undo", shown, errno));
            if (n == 0) break;
            digest.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
            at += n;
        }
        if (replacedRead) {
            TSha256 read;
            read.Add(std::string_view(replacedRead.get(), replacedSize));
            original = TSha256::Hex(read.Finish());
        } else if (replacedHeld.Get() >= 0) {
            original = DigestOf(replacedHeld.Get(), shown, dropped);
        }
    }

    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override
    {
        // A rewritten file's check before the swap compares the status-change
        // time, which the link sets: it expects the link's (see KeepName).
        // Where no descriptor of it could be had (no descriptor left), the
        // name's file is kept, and linked only where it is the file read.
        return KeepName(replacedHeld.Get(), dirFd, name, temporary ? temporary->Fd() : -1, store, keptName, known,
                        replaces ? &*replaces : nullptr, shown);
    }

    std::unique_ptr<TTemporaryFile> temporary;
    // The directory of the name: the run's, or one opened for a link's target.
    TDescriptor ownDirectory;
    int dirFd = -1;
    AnsiString name;
    // A new name, which replaces nothing that stands there meanwhile.
    bool noReplace = false;
    // For a rewritten file: what the name must still hold at the rename.
    std::optional<struct stat> replaces;
    // The file it replaces, held open so that the rename does not free it:
    // freeing a file may wait for the disk (a discard, on a file system
    // mounted to discard freed blocks), and is left to the queue's freeing
    // threads, which release the save.
    TDescriptor replacedHeld;
    // Its bytes as the run read them, where it held them whole: their digest
    // is taken from them rather than read back. The record links that file
    // only where it is unchanged since that read, else it copies it and
    // takes the copy's digest.
    std::shared_ptr<const char[]> replacedRead;
    std::size_t replacedSize = 0;

private:
    // Puts the temporary in the place of the file it replaces, unless the
    // name no longer holds that file as it was read; returns why not (a
    // system's reason, or that the file changed), or null once in place.
    // - The status-change time, which shows a write even where the writer
    //   put the modification time back, is compared before the exchange,
    //   which sets it on both files.
    // - After the exchange, the file that came out must be the one read,
    //   with its size and modification time, or the two are swapped back;
    //   where the name no longer holds the new content (another program
    //   moved a file to it meanwhile), that file stays and is reported.
    // - Where the file system cannot exchange names, the check comes just
    //   before a plain rename, the hidden name made first.
    const char* Take(const AnsiString& shown)
    {
        struct stat mine;
        if (::fstat(temporary->Fd(), &mine) != 0) return std::strerror(errno);
        if (const int error = temporary->Hide()) return std::strerror(error);
        struct stat now;
        if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !UnchangedSinceRead(now, *replaces))
            return ChangedSinceRead;
        bool changed = false;
        bool kept = false;
        const int error = temporary->SwapWith(
            name,
            [&](const char* hidden) {
                AtSaveStep(TSaveStep::Exchanged, shown);
                struct stat out;
                if (::fstatat(dirFd, hidden, &out, AT_SYMLINK_NOFOLLOW) != 0 || !Unchanged(out, *replaces)) {
                    changed = true;
                    return TTemporaryFile::TSwapped::Back;
                }
                struct stat in;
                changed = ::fstatat(dirFd, name.c_str(), &in, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(in, mine);
                return TTemporaryFile::TSwapped::Keep;
            },
            kept);
        if (error == EINVAL || error == ENOSYS) {
            if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !UnchangedSinceRead(now, *replaces))
                return ChangedSinceRead;
            if (const int renameError = temporary->RenameTo(name)) return std::strerror(renameError);
            return nullptr;
        }
        if (error == ENOENT || changed) return ChangedSinceRead;
        if (error != 0) return std::strerror(error);
        return nullptr;
    }

    int FFlushError = 0;
};
