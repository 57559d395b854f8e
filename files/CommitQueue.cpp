#include "files/CommitQueue.h"

#include "files/Directory.h"
#include "files/SaveHook.h"
#include "files/SaveSeam.h"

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
        TEntry entry;
        entry.save = std::move(save);
        if (entry.save.disk->Flush()) AtSaveStep(TSaveStep::DataFlushed, entry.save.shown);
        if (TSaveHook* hook = FDirectory.SaveHook()) {
            try {
                hook->BeforeCommit({&entry.save});
            } catch (const Exception& error) {
                entry.uncovered = error;
            }
        }
        std::vector<TSaveFailure> failures;
        Commit(entry, failures);
        const std::lock_guard lock(FLock);
        for (TSaveFailure& failure : failures) FFailures.push_back(std::move(failure));
        return;
    }
    {
        std::unique_lock lock(FLock);
        FChanged.wait(
            lock, [this] { return FPending.empty() || (FPending.size() < MostFiles && FPendingBytes < MostBytes); });
        FPendingBytes += save.bytes;
        FPending.emplace_back().save = std::move(save);
    }
    FToFlush.notify_one();
}

bool TCommitQueue::Touches(const AnsiString& runName, const TFileKey* file) const
{
    const std::lock_guard lock(FLock);
    return std::any_of(FPending.begin(), FPending.end(), [&](const TEntry& entry) {
        return entry.save.runName == runName || (file && entry.save.replaces == *file);
    });
}

void TCommitQueue::Wait()
{
    std::unique_lock lock(FLock);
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
        FToFlush.wait(lock, [this] { return FStopping || FNextFlush - FFront < FPending.size(); });
        if (FNextFlush - FFront >= FPending.size()) return;
        // Entries stay where they are until they have taken their names,
        // which waits for this flush.
        TEntry& entry = FPending[FNextFlush - FFront];
        ++FNextFlush;
        TDiskSave& disk = *entry.save.disk;
        const AnsiString shown = entry.save.shown;
        lock.unlock();
        if (disk.Flush()) AtSaveStep(TSaveStep::DataFlushed, shown);
        lock.lock();
        entry.flushed = true;
        if (&entry == &FPending.front()) FChanged.notify_all();
    }
}

void TCommitQueue::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] {
            return (FStopping && FPending.empty()) || (!FPending.empty() && FPending.front().flushed);
        });
        if (FPending.empty()) return;
        TEntry& entry = FPending.front();
        if (!entry.covered) Cover(lock);
        lock.unlock();
        std::vector<TSaveFailure> failures;
        const bool slowToFree = Commit(entry, failures);
        std::unique_ptr<TDiskSave> rest = std::move(entry.save.disk);
        lock.lock();
        for (TSaveFailure& failure : failures) FFailures.push_back(std::move(failure));
        FPendingBytes -= entry.save.bytes;
        FPending.pop_front();
        ++FFront;
        if (FHasFreer && slowToFree) {
            FReleased.push_back(std::move(rest));
            FToFree.notify_one();
        }
        FChanged.notify_all();
        if (rest) {
            // No thread to free it: here, out of the lock.
            lock.unlock();
            rest.reset();
            lock.lock();
        }
    }
}

void TCommitQueue::Cover(std::unique_lock<std::mutex>& lock)
{
    // Every flushed one at the front at once: the hook's record reaches the
    // disk once for the group, not once for each file.
    std::vector<TEntry*> group;
    for (TEntry& entry : FPending) {
        if (!entry.flushed || entry.covered) break;
        group.push_back(&entry);
    }
    TSaveHook* const hook = FDirectory.SaveHook();
    lock.unlock();
    std::optional<Exception> failure;
    if (hook) {
        std::vector<TPendingSave*> saves;
        for (TEntry* entry : group) saves.push_back(&entry->save);
        try {
            hook->BeforeCommit(saves);
        } catch (const Exception& error) {
            failure = error;
        } catch (const std::exception& error) {
            failure = Exception(AnsiString("Cannot keep the undo record: ") + error.what());
        }
    }
    lock.lock();
    for (TEntry* entry : group) {
        entry->covered = true;
        entry->uncovered = failure;
    }
}

bool TCommitQueue::Commit(TEntry& entry, std::vector<TSaveFailure>& failures)
{
    TPendingSave& save = entry.save;
    const bool skipped = save.needsPrevious && FPreviousFailed;
    FPreviousFailed = true;
    // A save that its undo record does not cover leaves its name alone.
    if (!skipped && entry.uncovered) {
        failures.emplace_back(*entry.uncovered, save.owner);
    } else if (!skipped) {
        // A file whose backup failed, and was reported, stays as it was.
        try {
            std::optional<Exception> failure;
            FPreviousFailed = !save.disk->Commit(FDirectory, save.shown, failure);
            if (failure) failures.emplace_back(std::move(*failure), save.owner);
        } catch (const std::exception& error) {
            // Out of memory for a message, say: the file stays old.
            failures.emplace_back(Exception(AnsiString("Cannot save files: ") + error.what()), save.owner);
            FPreviousFailed = true;
        }
    }
    return save.disk->Release();
}

void TCommitQueue::Free()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FToFree.wait(lock, [this] { return FStopping || !FReleased.empty(); });
        if (FReleased.empty()) return;
        std::unique_ptr<TDiskSave> released = std::move(FReleased.front());
        FReleased.pop_front();
        lock.unlock();
        released.reset();
        lock.lock();
    }
}
