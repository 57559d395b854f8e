#pragma once

#include "text/AnsiString.h"
#include "text/Exception.h"
#include "files/FileKey.h"
#include "files/SaveFailure.h"
#include "files/system/DirectorySystem.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class TCommitQueue;
class TSaveHook;
struct TFileKey;
struct TPendingSave;

// One directory held open for a whole run: every name of the run is looked up
// relative to this descriptor (on Linux), or under the final path of the
// handle, which also keeps the directory from being renamed or removed (on
// Windows), so a rename or a link planted on the way to the directory cannot
// move the run elsewhere once it has started.
// What each system adds (its handle or descriptor, and the calls of its own
// file layer on them) comes from its TDirectorySystem.
class TDirectory : public TDirectorySystem {
public:
    // Opens the directory at path. Names in messages are shown as they are
    // given, or prefixed with path when showPath is set (for callers that
    // work with whole paths). Throws Exception naming the directory and the
    // reason when it cannot be opened. With dryRun set, nothing is ever
    // written in it: the file layer checks what a save would check and
    // records what it would write in DryRun() instead.
    explicit TDirectory(const AnsiString& path, bool showPath = false, bool dryRun = false);
    // Opens the directory name in parent, never through a link there, so
    // that what parent holds is reached without a second lookup of its path.
    // Names in messages are shown with the whole path. Throws Exception
    // naming it. With dryRun set, as for the constructor above.
    TDirectory(const TDirectory& parent, const AnsiString& name, bool dryRun = false);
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

    // Hands a written temporary on to take its name later, in order, once
    // its data is on the disk (see TCommitQueue). For the file layer.
    void Save(TPendingSave save) const;

    // How many saves have been handed on and rewrites in place begun in the
    // directory so far: while none, nothing of the run has changed a name or
    // a file there. Read on any thread.
    std::size_t Changes() const { return FChanges.load(std::memory_order_acquire); }

    // Counts a change about to be made (a save handed on, a rewrite in
    // place), for Changes. For the file layer.
    void CountChange() const { FChanges.fetch_add(1, std::memory_order_release); }

    // Whether a save still pending concerns runName (or a name the system
    // takes for it), or replaces file.
    bool Pending(const AnsiString& runName, const TFileKey* file = nullptr) const;

    // How many of the run's saves have taken their names (or failed) so far.
    std::size_t Committed() const;

    // Commits every pending save and waits for it; failures stay for Commit
    // or TakeFailures. For the file layer, before it touches what is pending.
    void Settle() const;

    // Waits at most within for the pending saves to take their names; true
    // where none is left pending.
    bool SettledWithin(std::chrono::milliseconds within) const;

    // Commits every pending save and waits until what they held is freed:
    // the run's descriptors are free again, but for the files in hand. For
    // the file layer, where an open fails for want of descriptors.
    void AwaitDescriptors() const;

    // Drops the pending saves that have not begun to take their names (see
    // TCommitQueue::Drop), for a run that is stopped.
    void DropPending() const;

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

    // Whether the directory holds name, whatever it is (a link not followed).
    bool Holds(const AnsiString& name) const;

    // The bytes that name holds, a link followed; 0 where it holds no file.
    std::uint64_t Bytes(const AnsiString& name) const;

    // The directory's identity, from what it is held open by.
    TFileKey Key() const;

    // Makes hook the one told of every save before it takes its name (see
    // TSaveHook), or none; set before the first save, or with none pending.
    void SetSaveHook(TSaveHook* hook) const { FHook = hook; }
    TSaveHook* SaveHook() const { return FHook; }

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
    mutable std::atomic<std::size_t> FChanges = 0;
    mutable std::atomic<TSaveHook*> FHook = nullptr;
    // Made on the first save; goes before what the system holds the
    // directory by, which it works in.
    mutable std::unique_ptr<TCommitQueue> FQueue;
};
