/*
 * Gives written temporaries their final names in the order they were added, while their data is
 * flushed in parallel. Add appends to FPending, the flushers mark its entries flushed, and the
 * committer renames and removes only the front one, then leaves the replaced file to a freer if
 * there is one. FLock guards the queues and their counters and is released around flushes, renames
 * and closes. Without a committer and at least one flusher, Add does the work itself before it
 * returns.
 */
#include "platform/CommitQueue.h"

#include "platform/Directory.h"
#include "platform/FileError.h"
#include "platform/FileIdentity.h"
#include "platform/Flush.h"
#include "platform/SaveSeam.h"

#include <algorithm>
#include <utility>

namespace {

// Pending at most: the run waits beyond these.
constexpr std::size_t MostFiles = 128;
constexpr std::size_t MostBytes = std::size_t{128} << 20;

} // namespace

TCommitQueue::TCommitQueue(const TDirectory& directory) : FDirectory(directory)
{
    if (!FCommitter.Start([this] { Run(); })) return;
    for (TWorker& flusher : FFlushers)
        if (flusher.Start([this] { Flush(); })) FThreaded = true;
    for (TWorker& freer : FFreers)
        if (freer.Start([this] { Free(); })) FHasFreer = true;
}

TCommitQueue::~TCommitQueue()
{
    // Everything pending is committed before FStopping is set. Setting it under the lock keeps a
    // thread from missing the wake-up between testing its condition and going to sleep.
    Wait();
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    FToFlush.notify_all();
    FToFree.notify_all();
    FCommitter.Join();
    for (TWorker& flusher : FFlushers) flusher.Join();
    for (TWorker& freer : FFreers) freer.Join();
}

void TCommitQueue::Add(TPendingSave save)
{
    if (!FThreaded) {
        // At once, on this thread.
        const int flushError = FlushData(save.temporary->Fd());
        if (flushError == 0) AtSaveStep(TSaveStep::DataFlushed, save.shown);
        std::vector<TSaveFailure> failures;
        Commit(save, flushError, failures);
        const std::lock_guard lock(FLock);
        for (TSaveFailure& failure : failures) FFailures.push_back(std::move(failure));
        return;
    }
    {
        std::unique_lock lock(FLock);
        // An empty queue takes a save of any size, or one above MostBytes would wait for ever. The
        // limit is tested before adding: with 100 MiB pending, a save of 60 MiB still goes in and
        // makes 160 MiB.
        FChanged.wait(lock, [this] {
            return FPending.empty() || (FPending.size() < MostFiles && FPendingBytes < MostBytes);
        });
        FPendingBytes += save.bytes;
        FPending.push_back(TEntry{std::move(save)});
    }
    FToFlush.notify_one();
}

bool TCommitQueue::Touches(const AnsiString& runName, const struct stat* file) const
{
    const std::lock_guard lock(FLock);
    // A save being renamed still counts, since it leaves FPending only after its commit. Device
    // and inode also find the replaced file under another name, such as a hard link.
    return std::any_of(FPending.begin(), FPending.end(), [&](const TEntry& entry) {
        const TPendingSave& save = entry.save;
        return save.runName == runName ||
               (file && save.replaces && save.replaces->st_dev == file->st_dev && save.replaces->st_ino == file->st_ino);
    });
}

void TCommitQueue::Wait()
{
    std::unique_lock lock(FLock);
    // Empty means that each save was renamed, skipped or reported as failed; replaced files may
    // still be waiting to be closed.
    FChanged.wait(lock, [this] { return FPending.empty(); });
}

std::vector<TSaveFailure> TCommitQueue::TakeFailures()
{
    const std::lock_guard lock(FLock);
    return std::exchange(FFailures, {});
}

void TCommitQueue::Flush()
{
    std::unique_lock lock(FLock);
    for (;;) {
        // Both counters run on past removed entries, so their difference is the index of the next
        // entry to flush: with FFront 5, FNextFlush 7 and three pending, it is index 2, the last.
        FToFlush.wait(lock, [this] { return FStopping || FNextFlush - FFront < FPending.size(); });
        if (FNextFlush - FFront >= FPending.size()) return;
        // Entries stay where they are until they have taken their names,
        // which waits for this flush.
        TEntry& entry = FPending[FNextFlush - FFront];
        // Advanced under the lock, so no two flushers take the same entry. The reference outlives
        // the unlock, because a deque's push_back and pop_front leave references to other elements
        // valid.
        ++FNextFlush;
        const int fd = entry.save.temporary->Fd();
        const AnsiString shown = entry.save.shown;
        lock.unlock();
        const int error = FlushData(fd);
        if (error == 0) AtSaveStep(TSaveStep::DataFlushed, shown);
        lock.lock();
        entry.flushError = error;
        entry.flushed = true;
        // The committer waits for the front entry alone. One flushed ahead of its turn needs no
        // signal, as the committer tests the flag when that entry reaches the front.
        if (&entry == &FPending.front()) FChanged.notify_all();
    }
}

void TCommitQueue::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return (FStopping && FPending.empty()) || (!FPending.empty() && FPending.front().flushed); });
        if (FPending.empty()) return;
        TEntry& entry = FPending.front();
        // Only this thread removes entries and the flusher is done with this one, so it can be
        // used without the lock.
        lock.unlock();
        std::vector<TSaveFailure> failures;
        try {
            Commit(entry.save, entry.flushError, failures);
        } catch (const std::exception& error) {
            // Out of memory for a message, say: the file stays old.
            failures.emplace_back(Exception(AnsiString("Cannot save files: ") + error.what()), entry.save.owner);
            FPreviousFailed = true;
            entry.save.temporary.reset();
        }
        // Taken out before pop_front, which runs under the lock and should not have a file to
        // close.
        TDescriptor replaced = std::move(entry.save.replacedHeld);
        lock.lock();
        for (TSaveFailure& failure : failures) FFailures.push_back(std::move(failure));
        FPendingBytes -= entry.save.bytes;
        FPending.pop_front();
        // Moves together with pop_front, or the flushers' index would point at the wrong entry.
        ++FFront;
        if (FHasFreer && replaced.Get() >= 0) {
            FReplaced.push_back(std::move(replaced));
            FToFree.notify_one();
        }
        FChanged.notify_all();
        if (replaced.Get() >= 0) {
            // No thread to free it: here, out of the lock.
            lock.unlock();
            replaced.Close();
            lock.lock();
        }
    }
}

void TCommitQueue::Commit(TPendingSave& save, int flushError, std::vector<TSaveFailure>& failures)
{
    const bool skipped = save.needsPrevious && FPreviousFailed;
    // Assumed failed until the rename succeeds, so an early exit or an exception counts too. A
    // skipped save also leaves it set: a following save with needsPrevious is dropped as well, one
    // without it goes ahead.
    FPreviousFailed = true;
    if (skipped) {
        // Its backup failed and was reported: the file stays as it was.
    } else if (flushError != 0) {
        failures.emplace_back(Exception(FileError("Cannot write", save.shown, flushError)), save.owner);
    } else {
        if (save.replaces) AtSaveStep(TSaveStep::BeforeRename, save.shown);
        // The last look before the rename: a name swapped or a file written
        // since it was read keeps what it holds.
        if (save.replaces && !StillHolds(save.dirFd, save.name, *save.replaces)) {
            failures.emplace_back(Exception(FileError("Cannot write", save.shown, ChangedSinceRead)), save.owner);
        } else if (const int error = save.temporary->RenameTo(save.name)) {
            failures.emplace_back(Exception(FileError("Cannot write", save.shown, error)), save.owner);
        } else {
            AtSaveStep(TSaveStep::Renamed, save.shown);
            FPreviousFailed = false;
            // A name in the run's directory is only noted, for one later flush of them all.
            // Another directory is flushed at once; an error there is reported although the name
            // is already taken, and does not stop a save that depends on this one.
            if (save.ownDirectory.Get() < 0) {
                FDirectory.NoteChange();
            } else if (const int error = FlushDirectory(save.ownDirectory.Get())) {
                failures.emplace_back(Exception(FileError("Cannot write", save.shown, error)), save.owner);
            }
        }
    }
    save.temporary.reset();
}

void TCommitQueue::Free()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FToFree.wait(lock, [this] { return FStopping || !FReplaced.empty(); });
        // When stopping, the files still queued are closed first.
        if (FReplaced.empty()) return;
        TDescriptor replaced = std::move(FReplaced.front());
        FReplaced.pop_front();
        lock.unlock();
        replaced.Close();
        lock.lock();
    }
}
