#include "files/CommitQueue.h"

#include "files/Descriptors.h"
#include "files/SaveHook.h"
#include "files/SaveSeam.h"

#include <algorithm>
#include <utility>

namespace {

// Pending at most: the run waits beyond these.
constexpr std::size_t MostFiles = 128;
constexpr std::size_t MostBytes = std::size_t{128} << 20;
// The saves one flush of an undo record covers at least, unless someone
// waits for their renames or the first of them has waited CoverWithin: a
// failure of its rename is told soon after it happens, as without a record.
constexpr std::size_t CoverAtOnce = 64;
constexpr auto CoverWithin = std::chrono::milliseconds(50);

} // namespace

TCommitQueue::TCommitQueue(const TDirectory& directory, const std::atomic<TSaveHook*>& hook)
    // A pending save holds a few descriptors (its temporary, the file it
    // replaces): a quarter of those free goes to them, the rest to the run.
    : FDirectory(directory), FHook(hook),
      FMostFiles(std::clamp<std::size_t>(FreeDescriptors() / 12, 1, MostFiles))
{
    if (!FCommitter.Start([this] { Run(); })) return;
    for (TWorker& flusher : FFlushers)
        if (flusher.Start([this] { Flush(); })) FThreaded = true;
    for (TWorker& freer : FFreers)
        if (freer.Start([this] { Free(); })) FHasFreer = true;
    FHasCoverer = FCoverer.Start([this] { Covering(); });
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
    FToCover.notify_all();
    FCommitter.Join();
    FCoverer.Join();
    for (TWorker& flusher : FFlushers) flusher.Join();
    for (TWorker& freer : FFreers) freer.Join();
}

void TCommitQueue::Add(TPendingSave save)
{
    if (!FThreaded) {
        // At once, on this thread.
        TEntry entry;
        entry.save = std::move(save);
        Digest(entry.save, [] { return false; });
        if (entry.save.disk->Flush()) AtSaveStep(TSaveStep::DataFlushed, entry.save.shown);
        if (TSaveHook* hook = FHook.load()) {
            try {
                hook->BeforeCommit({&entry.save});
            } catch (const Exception& error) {
                entry.uncovered = error;
            }
        }
        std::vector<TSaveFailure> failures;
        Commit(entry, false, failures);
        const std::lock_guard lock(FLock);
        for (TSaveFailure& failure : failures) FFailures.push_back(std::move(failure));
        return;
    }
    {
        std::unique_lock lock(FLock);
        // A file after its backup always has room: the backup waits for it.
        const auto room = [this, &save] {
            return FPending.empty() || save.needsPrevious ||
                   (FPending.size() < FMostFiles && FPendingBytes < MostBytes);
        };
        if (!room()) AwaitCommits(lock, room);
        FPendingBytes += save.bytes;
        TEntry& entry = FPending.emplace_back();
        // The hook stays the same while saves are pending.
        entry.covered = FHook.load() == nullptr;
        entry.save = std::move(save);
    }
    FToFlush.notify_one();
}

bool TCommitQueue::Touches(const AnsiString& runName, const TFileKey* file, TSameName same) const
{
    const std::lock_guard lock(FLock);
    return std::any_of(FPending.begin(), FPending.end(), [&](const TEntry& entry) {
        return same(entry.save.runName, runName) || (file && entry.save.replaces == *file);
    });
}

std::size_t TCommitQueue::Committed() const
{
    const std::lock_guard lock(FLock);
    return FFront;
}

void TCommitQueue::Wait()
{
    std::unique_lock lock(FLock);
    AwaitCommits(lock, [this] { return FPending.empty(); });
}

void TCommitQueue::WaitReleased()
{
    Wait();
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FReleased.empty() && FFreeing == 0; });
}

bool TCommitQueue::WaitFor(std::chrono::milliseconds within)
{
    std::unique_lock lock(FLock);
    ++FWaiting;
    FToCover.notify_one();
    FChanged.notify_all();
    const bool done = FChanged.wait_for(lock, within, [this] { return FPending.empty(); });
    --FWaiting;
    return done;
}

void TCommitQueue::Drop()
{
    {
        const std::lock_guard lock(FLock);
        std::size_t at = FCommitting ? 1 : 0;
        // A file whose backup has taken its name, or is taking it, goes on.
        if (at < FPending.size() && FPending[at].save.needsPrevious) ++at;
        for (; at < FPending.size(); ++at) {
            TEntry& entry = FPending[at];
            entry.dropped = true;
            // Nothing to keep for the record, unless it is being kept now.
            if (!entry.covered && FFront + at >= FNextCover) entry.covered = true;
        }
    }
    FToFlush.notify_all();
    FChanged.notify_all();
    FToCover.notify_all();
}

bool TCommitQueue::FrontReady() const
{
    if (FPending.empty()) return false;
    const TEntry& front = FPending.front();
    if (!front.flushed || !(front.covered || !FHasCoverer)) return false;
    if (front.dropped) return true;
    // A backup waits for its file, unless the run waits for the renames
    // instead of handing the file on (its write failed).
    if (FPending.size() < 2) return !front.save.followed || FWaiting > 0;
    return !FPending[1].save.needsPrevious || FPending[1].flushed;
}

template <typename TDone>
void TCommitQueue::AwaitCommits(std::unique_lock<std::mutex>& lock, TDone done)
{
    // Someone waiting for the renames has the record of what is ready
    // flushed at once.
    ++FWaiting;
    FToCover.notify_one();
    FChanged.notify_all();
    FChanged.wait(lock, done);
    --FWaiting;
}

std::vector<TSaveFailure> TCommitQueue::TakeFailures()
{
    const std::lock_guard lock(FLock);
    return std::exchange(FFailures, {});
}

void TCommitQueue::Digest(TPendingSave& save, const std::function<bool()>& dropped)
{
    // Read back here, on one of several threads, rather than taken on the
    // run's thread as the bytes are written, where it would double the time
    // of a run on a fast disk. Where that fails the hook is told.
    if (!save.digest) return;
    try {
        save.disk->Digest(*save.digest, save.originalDigest, save.shown, dropped);
    } catch (const Exception& error) {
        save.digestFailure = error;
    }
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
        // Only this thread touches the save until it is flushed.
        TPendingSave& save = entry.save;
        if (!entry.dropped) {
            lock.unlock();
            // A stop meanwhile need not wait for a large file to be read.
            Digest(save, [this, &entry] {
                const std::lock_guard held(FLock);
                return entry.dropped;
            });
            lock.lock();
        }
        entry.digested = true;
        entry.digestedAt = std::chrono::steady_clock::now();
        if (!entry.covered) FToCover.notify_one();
        if (!entry.dropped) {
            lock.unlock();
            // Meanwhile the record of it may reach the disk.
            if (save.disk->Flush()) AtSaveStep(TSaveStep::DataFlushed, save.shown);
            lock.lock();
        }
        entry.flushed = true;
        // The front may wait for the file after it.
        if (&entry == &FPending.front() || (FPending.size() > 1 && &entry == &FPending[1])) FChanged.notify_all();
    }
}

void TCommitQueue::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return (FStopping && FPending.empty()) || FrontReady(); });
        if (FPending.empty()) return;
        TEntry& entry = FPending.front();
        if (!entry.covered) Cover(lock);
        FCommitting = true;
        const bool dropped = entry.dropped;
        lock.unlock();
        std::vector<TSaveFailure> failures;
        const bool slowToFree = Commit(entry, dropped, failures);
        std::unique_ptr<TDiskSave> rest = std::move(entry.save.disk);
        lock.lock();
        FCommitting = false;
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

TCommitQueue::TEntry* TCommitQueue::NextToCover()
{
    FNextCover = std::max(FNextCover, FFront);
    while (FNextCover - FFront < FPending.size() && FPending[FNextCover - FFront].covered) ++FNextCover;
    if (FNextCover - FFront >= FPending.size()) return nullptr;
    TEntry& entry = FPending[FNextCover - FFront];
    return entry.digested ? &entry : nullptr;
}

bool TCommitQueue::CoverNow()
{
    // Each flush of the record is one more commit of the file system's
    // journal, which every flush of the run waits for: one for many files,
    // while the run goes on, or at once for one who waits for the renames.
    const TEntry* next = NextToCover();
    if (!next) return false;
    if (FWaiting > 0 || std::chrono::steady_clock::now() - next->digestedAt >= CoverWithin) return true;
    std::size_t ready = 0;
    for (std::size_t at = FNextCover - FFront; at < FPending.size() && FPending[at].digested; ++at)
        if (++ready == CoverAtOnce) return true;
    return false;
}

void TCommitQueue::Covering()
{
    std::unique_lock lock(FLock);
    for (;;) {
        const TEntry* next = NextToCover();
        if (next) FToCover.wait_until(lock, next->digestedAt + CoverWithin, [this] { return FStopping || CoverNow(); });
        else FToCover.wait(lock, [this] { return FStopping || NextToCover(); });
        if (FStopping && !NextToCover()) return;
        if (CoverNow() || FStopping) Cover(lock);
    }
}

void TCommitQueue::Cover(std::unique_lock<std::mutex>& lock)
{
    // Every digested one from the first not covered at once: the hook's
    // record reaches the disk once for the group, not once for each file.
    std::vector<TEntry*> group;
    for (TEntry* entry = NextToCover(); entry && entry->digested && !entry->covered;) {
        group.push_back(entry);
        ++FNextCover;
        entry = FNextCover - FFront < FPending.size() ? &FPending[FNextCover - FFront] : nullptr;
    }
    if (group.empty()) return;
    TSaveHook* const hook = FHook.load();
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
        if (failure) entry->uncovered = failure;
    }
    FChanged.notify_all();
}

bool TCommitQueue::Commit(TEntry& entry, bool dropped, std::vector<TSaveFailure>& failures)
{
    TPendingSave& save = entry.save;
    const bool skipped = save.needsPrevious && FPreviousFailed;
    FPreviousFailed = true;
    if (dropped) {
        failures.emplace_back(Exception("Stopped before \"" + save.shown + "\" took its name"), save.owner, true);
    } else if (!skipped && entry.uncovered) {
        // A save that its undo record does not cover leaves its name alone.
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
    if (TSaveHook* const hook = FHook.load(); hook && save.recorded) hook->Committed(save, !FPreviousFailed);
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
        ++FFreeing;
        lock.unlock();
        released.reset();
        lock.lock();
        --FFreeing;
        if (FReleased.empty() && FFreeing == 0) FChanged.notify_all();
    }
}
