#pragma once

#include "files/posix/Descriptor.h"

#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

class TDryRun;
class TTemporaryFile;
class TTemporarySupply;

// Whether the directory open as dirFd has a default ACL, which new files in it inherit.
bool HasDefaultAcl(int dirFd);

// What a TDirectory holds on POSIX: the descriptor every name of the run is
// looked up relative to, and what the file layer makes in it.
class TDirectorySystem {
public:
    // What a dry run would have written so far; nullptr when the run writes.
    TDryRun* DryRun() const { return FDryRun.get(); }

    // The open descriptor, for the *at calls.
    int Descriptor() const { return FFd.Get(); }

    // Who owned the directory when it was opened.
    uid_t Owner() const { return FOwner; }

    // Whether new files in it get an ACL from its default ACL.
    bool HasDefaultAcl() const;

    // A new temporary in the directory dirFd with mode 0600 less the umask
    // (see TTemporaryFile): one made ahead where dirFd is this directory's.
    // Check its Error().
    std::unique_ptr<TTemporaryFile> NewTemporary(int dirFd) const;

protected:
    TDirectorySystem();
    ~TDirectorySystem();

    TDescriptor FFd;
    uid_t FOwner = 0;
    mutable int FDefaultAcl = -1;
    // Made on the first save; go before the descriptor they work in.
    mutable std::unique_ptr<TTemporarySupply> FSupply;
    std::unique_ptr<TDryRun> FDryRun;
};
