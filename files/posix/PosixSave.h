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

#include <memory>
#include <optional>
#include <sys/stat.h>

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

    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& shown) override
    {
        return KeepName(replacedHeld.Get(), dirFd, name, temporary ? temporary->Fd() : -1, store, keptName, shown);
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
