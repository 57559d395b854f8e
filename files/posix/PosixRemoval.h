#pragma once

#include "files/DiskSave.h"
#include "files/Directory.h"
#include "files/posix/Descriptor.h"
#include "files/posix/FileIdentity.h"
#include "files/posix/PosixKeep.h"
#include "text/FileError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// A name removed in the order of a run's saves, as POSIX takes it: once the
// name is checked to still hold the file as it was read.
class TPosixRemoval : public TDiskSave {
public:
    bool Flush() noexcept override { return true; }

    bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) override
    {
        if (!StillHolds(dirFd, name, replaces)) {
            failure.emplace(FileError("Cannot remove", shown, ChangedSinceRead));
            return false;
        }
        if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            failure.emplace(FileError("Cannot remove", shown, errno));
            return false;
        }
        directory.NoteChange();
        return true;
    }

    bool Release() noexcept override
    {
        held = TDescriptor();
        return false;
    }

    // A removal leaves no bytes: it never asks for a digest.
    void Digest(TSha256&, AnsiString&, const AnsiString&, const std::function<bool()>&) const override {}

    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override
    {
        // The check before the removal compares the status-change time, which
        // the link sets, as for a save.
        return KeepName(held.Get(), dirFd, name, -1, store, keptName, known, &replaces, shown);
    }

    int dirFd = -1;
    AnsiString name;
    struct stat replaces;
    TDescriptor held;
};
