#pragma once

#include "text/AnsiString.h"
#include "text/Exception.h"
#include "files/SaveFailure.h"

#include <atomic>
#include <memory>
#include <vector>
#if defined(_WIN32)
#include "files/win32/Handle.h"

#include <shared_mutex>
#include <string>
#else
#include "files/posix/Descriptor.h"

#include <sys/stat.h>
#include <sys/types.h>

class TDryRun;
class TTemporaryFile;
class TTemporarySupply;

// Whether the directory open as dirFd has a default ACL, which new files in it inherit.
bool HasDefaultAcl(int dirFd);
#endif

class TCommitQueue;
struct TFileKey;
struct TPendingSave;

// One directory held open for a whole run: every name of the run is looked up
// relative to this descriptor (on Linux), or under the final path of the
// handle, which also keeps the directory from being renamed or removed (on
// Windows), so a rename or a link planted on the way to the directory cannot
// move the run elsewhere once it has started.
class TDirectory {
public:
    // Opens the directory at path. Names in messages are shown as they are
    // given, or prefixed with path when showPath is set (for callers that
    // work with whole paths). Throws Exception naming the directory and the
    // reason when it cannot be opened. With dryRun set, nothing is ever
    // written in it: the file layer checks what a save would check and
    // records what it would write in DryRun() instead.
    explicit TDirectory(const AnsiString& path, bool showPath = false, bool dryRun = false);
    // Commits the saves still pending.
    ~TDirectory();
    TDirectory(const TDirectory&) = delete;
    TDirectory& operator=(const TDirectory&) = delete;

    // The path it was opened by.
    const AnsiString& Path() const { return FPath; }

    // name as messages show it.
    AnsiString Shown(const AnsiString& name) const;

    // Whether the run writes nothing (opened with dryRun).
    bool IsDryRun() const { return FDry; }

    // Records that a name in the directory has changed, for Flush.
    void NoteChange() const { FChanged = true; }

#if defined(_WIN32)
    // The directory's whole path as the system resolved it (\\?\ form).
    const std::wstring& FinalPath() const { return FFinal; }

    // The whole path of name in the directory. Only a bare name is taken:
    // one with a separator, a stream (":") or a control character, "." or
    // "..", or one that is not UTF-8, is refused with an Exception naming it
    // after what (as FileError). Reserved names such as CON or NUL.txt are
    // names of files here, never devices.
    std::wstring PathOf(const AnsiString& name, const char* what) const;

    // Whether sid (a SID) owned the directory when it was opened.
    bool OwnedBy(const void* sid) const;

    // Held shared while the file layer has a file of the run open for a
    // moment (to look at it, or to read it ahead), and alone by a save that
    // takes a name: a file open anywhere cannot be replaced, and no save may
    // fail on the run's own look at a file. For the file layer.
    std::shared_mutex& OpenLock() const { return FOpenLock; }
#else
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
#endif

    // Hands a written temporary on to take its name later, in order, once
    // its data is on the disk (see TCommitQueue). For the file layer.
    void Save(TPendingSave save) const;

    // Whether a save still pending concerns runName, or replaces file.
    bool Pending(const AnsiString& runName, const TFileKey* file = nullptr) const;

    // Commits every pending save and waits for it; failures stay for Commit
    // or TakeFailures. For the file layer, before it touches what is pending.
    void Settle() const;

    // Commits every pending save, waits for it, and returns the failures not
    // yet taken, in the order of the saves.
    std::vector<TSaveFailure> Commit() const;

    // The failures of the saves committed so far and not yet taken.
    std::vector<TSaveFailure> TakeFailures() const;

    // Makes owner the file that the saves handed on from now are for, as
    // their failures tell it.
    void SetSaveOwner(std::size_t owner) const { FSaveOwner = owner; }

    // Flushes the directory's entries to the disk if a name in it changed
    // since the last flush, so that renames done survive a power cut (on
    // Windows each rename went through to the disk as it was made). Call
    // Commit first. Throws Exception naming the directory when the flush fails.
    void Flush() const;

    // Removes the temporaries left in the directory by killed runs of the
    // same user (see TTemporaryFile), except in a dry run; finds and reports
    // nothing otherwise.
    void RemoveStaleTemporaries() const;

private:
    AnsiString FPath;
    AnsiString FPrefix;
    mutable std::atomic<bool> FChanged = false;
    bool FDry = false;
    mutable std::size_t FSaveOwner = 0;
#if defined(_WIN32)
    THandle FHandle;
    std::wstring FFinal;
    std::vector<unsigned char> FOwner;
    mutable std::shared_mutex FOpenLock;
    // Made on the first save; goes before the handle that holds the directory.
    mutable std::unique_ptr<TCommitQueue> FQueue;
#else
    TDescriptor FFd;
    uid_t FOwner = 0;
    mutable int FDefaultAcl = -1;
    // Made on the first save; go before the descriptor they work in.
    mutable std::unique_ptr<TTemporarySupply> FSupply;
    mutable std::unique_ptr<TCommitQueue> FQueue;
    std::unique_ptr<TDryRun> FDryRun;
#endif
};
