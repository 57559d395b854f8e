#pragma once

#include "files/posix/Descriptor.h"
#include "text/AnsiString.h"

#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

class TDryRun;

// What separates the names of a path below a directory, as users read it.
inline constexpr char PathSeparator = '/';

// How many of the directories last entered a walk of a tree keeps open (see
// TTreeWalk): a directory is reached again from one held above it, by names
// whose identities are checked, so that any depth takes a few descriptors.
inline constexpr std::size_t WalkWindow = 16;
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

    // Whether a and b name one entry of the directory: byte for byte here.
    static bool SameName(const AnsiString& a, const AnsiString& b) { return a == b; }

    // Whether new files in it get an ACL from its default ACL.
    bool HasDefaultAcl() const;

    // A new temporary in the directory dirFd with mode 0600 less the umask
    // (see TTemporaryFile): one made ahead where dirFd is this directory's
    // and descriptors are plenty; where the process has none left, made once
    // more after the run's pending saves have given theirs back. Check its
    // Error().
    std::unique_ptr<TTemporaryFile> NewTemporary(int dirFd) const;

protected:
    TDirectorySystem();
    ~TDirectorySystem();

    TDescriptor FFd;
    uid_t FOwner = 0;
    mutable int FDefaultAcl = -1;
    // Made on the first save; go before the descriptor they work in.
    mutable std::unique_ptr<TTemporarySupply> FSupply;
    // Too few descriptors free for temporaries made ahead.
    mutable bool FNoSupply = false;
    static constexpr std::size_t SupplyDescriptors = 128;
    std::unique_ptr<TDryRun> FDryRun;
};
