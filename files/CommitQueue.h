#pragma once

#include "text/AnsiString.h"
#include "files/DiskSave.h"
#include "files/FileKey.h"
#include "files/SaveFailure.h"
#include "files/Worker.h"
#include "text/Sha256.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TDirectory;
class TSaveHook;

// One written temporary waiting to take its name.
struct TPendingSave {
    // Its steps on the disk, as its system takes them.
    std::unique_ptr<TDiskSave> disk;
    // The name as messages show it, and as the run's directory holds it.
    AnsiString shown;
    AnsiString runName;
    // For a rewritten file: the file it replaces.
    std::optional<TFileKey> replaces;
    // A backup, or a copy's removal or making (an undo's), not a file of the
    // run itself, as an undo record tells.
    bool copy = false;
    // A file whose backup is the save before it: dropped if that one failed.
    bool needsPrevious = false;
    // A backup whose file's save comes next: it takes its name only once
    // that one is flushed too (or nobody is to hand it on any more).
    bool followed = false;
    std::size_t bytes = 0;
    // The file of the run it is for, told with its failure.
    std::size_t owner = 0;
    // Where the directory has a save hook: the digest of the bytes written,
    // which the flush reads back and adds, and why that failed; for a
    // rewritten file, the digest of what it replaces, taken then too.
    std::optional<TSha256> digest;
    std::optional<Exception> digestFailure;
    AnsiString originalDigest;
    // Whether the hook's record holds it, so that what became of it is told.
    bool recorded = false;
};

// The saves of a run, committed as they come: each temporary's data is
// flushed as soon as it is handed on, by one of a few threads that keep the
// disk working on several files at once, and the temporaries take their names
// in the order the run made them, on a committer thread, while the run reads
// the next files. Nothing takes a name before its data is on the disk; a
// backup takes its name before its file does; a save whose name was swapped
// or written since it was read fails and leaves the name as it is. The same
// on every system: what differs is in each save's TDiskSave.
class TCommitQueue {
public:
    // Saves into directory (whose changes the saves note for its flush),
    // telling the saves to the hook that hook holds at the time, if any (the
    // directory's, which owns the queue).
    TCommitQueue(const TDirectory& directory, const std::atomic<TSaveHook*>& hook);
    // Commits what is still pending.
    ~TCommitQueue();
    TCommitQueue(const TCommitQueue&) = delete;
    TCommitQueue& operator=(const TCommitQueue&) = delete;

    // Hands a save on; waits while many are pending.
    void Add(TPendingSave save);

    // Whether two names are one entry of the run's directory, as its system
    // compares them.
    using TSameName = bool (*)(const AnsiString&, const AnsiString&);

    // Whether a pending save concerns runName in the run's directory (a
    // name that same takes for it), or replaces file.
    bool Touches(const AnsiString& runName, const TFileKey* file, TSameName same) const;

    // Waits until every pending save has taken its name (or failed).
    void Wait();

    // Waits as Wait does, then until what the renames let go of is freed,
    // so that the descriptors the saves held are free again.
    void WaitReleased();

    // The same as Wait for at most within; true where none is pending.
    bool WaitFor(std::chrono::milliseconds within);

    // Drops the pending saves that have not begun to take their names,
    // but for a file whose backup has: their temporaries go, their names
    // stay as they are, and each comes back as a failure that tells
    // Stopped(). Flushes under way are waited for.
    void Drop();

    // How many saves have taken their names (or failed) so far: a look at a
    // name that spans no change of it saw no save take its place.
    std::size_t Committed() const;

    // The failures of the saves committed so far and not taken yet, in the
    // order of the saves.
    std::vector<TSaveFailure> TakeFailures();

private:
    struct TEntry {
        TPendingSave save;
        // Its digest read back: the save hook may be told of it.
        bool digested = false;
        std::chrono::steady_clock::time_point digestedAt;
        bool flushed = false;
        // Told to the directory's save hook; why that failed.
        bool covered = false;
        std::optional<Exception> uncovered;
        // Left out by Drop.
        bool dropped = false;
    };

    // The first entry the save hook was not told of, where it is digested.
    TEntry* NextToCover();
    // Whether the coverer should tell the hook of the next entries now.
    bool CoverNow();
    // Tells the directory's save hook of the digested entries from there on,
    // all at once, out of the lock.
    void Cover(std::unique_lock<std::mutex>& lock);
    // The coverer's loop: the record of the next saves reaches the disk
    // while their data does and the committer renames those covered before.
    void Covering();

    // Whether the front save may take its name: flushed and covered, and a
    // backup only once its file is flushed too, so that a stop meanwhile
    // drops both.
    bool FrontReady() const;

    // Waits on FChanged until done, as one who waits for the renames.
    template <typename TDone>
    void AwaitCommits(std::unique_lock<std::mutex>& lock, TDone done);

    // Reads back the save's digest where it has one, or why that failed.
    static void Digest(TPendingSave& save, const std::function<bool()>& dropped);

    void Flush();
    void Run();
    // Gives the flushed save its name (none where it is dropped), or tells
    // why not in failures, and releases it; tells whether what is left of it may be slow to free.
    bool Commit(TEntry& entry, bool dropped, std::vector<TSaveFailure>& failures);
    void Free();

    static constexpr std::size_t Flushers = 8;

    const TDirectory& FDirectory;
    const std::atomic<TSaveHook*>& FHook;
    // Pending at most, as the descriptors free allow.
    const std::size_t FMostFiles;
    mutable std::mutex FLock;
    // The committer and those waiting for room or for the end.
    std::condition_variable FChanged;
    std::condition_variable FToFlush;
    std::condition_variable FToFree;
    std::condition_variable FToCover;
    // In the order of the saves; the front one is the next to take its name.
    // Sequence numbers: FFront is the front's, FNextFlush the first not yet
    // taken by a flusher.
    std::deque<TEntry> FPending;
    std::size_t FFront = 0;
    std::size_t FNextFlush = 0;
    // The first the save hook was not told of (or one before it).
    std::size_t FNextCover = 0;
    std::size_t FPendingBytes = 0;
    // Those in Wait, or in Add for room.
    std::size_t FWaiting = 0;
    std::vector<TSaveFailure> FFailures;
    bool FStopping = false;
    // The committer's own: whether the last save it handled failed.
    bool FPreviousFailed = false;
    // Whether the front save is taking its name.
    bool FCommitting = false;
    // Without them (no thread to be had) saves commit on the run's thread.
    TWorker FCommitter;
    TWorker FFlushers[Flushers];
    bool FThreaded = false;
    // Without it the committer covers the saves before renaming them.
    TWorker FCoverer;
    bool FHasCoverer = false;
    // What is left of the saves after their renames (the replaced files,
    // where they are held open so that the rename does not free them), let
    // go of out of the way of the next renames; without them the committer
    // does.
    std::deque<std::unique_ptr<TDiskSave>> FReleased;
    // Freeing files waits for the disk, which works on several at once.
    TWorker FFreers[4];
    bool FHasFreer = false;
    // How many the freers are freeing now.
    std::size_t FFreeing = 0;
};
