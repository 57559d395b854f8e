#include "platform/CommitQueue.h"

#include "platform/Directory.h"
#include "platform/FileError.h"
#include "platform/FileIdentity.h"
#include "platform/Flush.h"
#include "platform/SaveSeam.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

constexpr std::size_t GroupFiles = 64;
constexpr std::size_t GroupBytes = 64 << 20;
constexpr auto GroupAge = std::chrono::milliseconds(100);
// Groups handed on but not committed yet: one committing, one waiting.
constexpr std::size_t QueueDepth = 2;
// Flushes at once: the disk works on several files' data together.
constexpr std::size_t Flushers = 8;

} // namespace

TCommitQueue::TCommitQueue(const TDirectory& directory) : FDirectory(directory)
{
    FHasCommitter = FCommitter.Start([this] { Run(); });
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
    FCommitter.Join();
    for (TWorker& freer : FFreers) freer.Join();
}

void TCommitQueue::Add(TPendingSave save)
{
    if (FGroup.empty()) FGroupStart = std::chrono::steady_clock::now();
    FGroupBytes += save.bytes;
    FGroup.push_back(std::move(save));
    if (FGroup.size() >= GroupFiles || FGroupBytes >= GroupBytes) HandOn();
    else HandOnIfDue();
}

bool TCommitQueue::Touches(const AnsiString& runName, const struct stat* file) const
{
    auto touches = [&](const TGroup& group) {
        return std::any_of(group.begin(), group.end(), [&](const TPendingSave& save) {
            return save.runName == runName || (file && save.replaces && save.replaces->st_dev == file->st_dev &&
                                               save.replaces->st_ino == file->st_ino);
        });
    };
    if (touches(FGroup)) return true;
    const std::lock_guard lock(FLock);
    return std::any_of(FQueue.begin(), FQueue.end(), touches);
}

void TCommitQueue::Wait()
{
    HandOn();
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FQueue.empty(); });
}

std::vector<TSaveFailure> TCommitQueue::TakeFailures()
{
    HandOnIfDue();
    const std::lock_guard lock(FLock);
    return std::exchange(FFailures, {});
}

void TCommitQueue::HandOn()
{
    if (FGroup.empty()) return;
    if (!FHasCommitter) {
        TGroup group = std::exchange(FGroup, {});
        FGroupBytes = 0;
        CommitGroup(group);
        return;
    }
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return FQueue.size() < QueueDepth; });
        FQueue.push_back(std::exchange(FGroup, {}));
    }
    FGroupBytes = 0;
    FChanged.notify_all();
}

void TCommitQueue::HandOnIfDue()
{
    if (!FGroup.empty() && std::chrono::steady_clock::now() - FGroupStart >= GroupAge) HandOn();
}

void TCommitQueue::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty()) return;
        TGroup& group = FQueue.front();
        lock.unlock();
        try {
            CommitGroup(group);
        } catch (const std::exception& error) {
            // Out of memory for a message, say: the group's files stay old.
            const std::lock_guard failing(FLock);
            FFailures.emplace_back(Exception(AnsiString("Cannot save files: ") + error.what()),
                                   group.empty() ? 0 : group.front().owner);
            FPreviousFailed = true;
        }
        lock.lock();
        FQueue.pop_front();
        FChanged.notify_all();
    }
}

namespace {

// Runs step(i) for every i below count on up to Flushers threads, this one
// among them, and waits for all.
template <typename TStep>
void Spread(std::size_t count, TStep step)
{
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        for (std::size_t i; (i = next++) < count;) step(i);
    };
    std::vector<TWorker> helpers(count == 0 ? 0 : std::min(Flushers, count) - 1);
    for (TWorker& helper : helpers)
        if (!helper.Start(work)) break;
    work();
    for (TWorker& helper : helpers) helper.Join();
}

} // namespace

void TCommitQueue::CommitGroup(TGroup& group)
{
    // The data of the whole group first, by several threads at once.
    std::vector<int> flushErrors(group.size(), 0);
    Spread(group.size(), [&](std::size_t i) {
        flushErrors[i] = FlushData(group[i].temporary->Fd());
        if (flushErrors[i] == 0) AtSaveStep(TSaveStep::DataFlushed, group[i].shown);
    });

    // Then the names, in the order of the saves.
    std::vector<TSaveFailure> failures;
    for (std::size_t i = 0; i < group.size(); ++i) {
        TPendingSave& save = group[i];
        const bool skipped = save.needsPrevious && FPreviousFailed;
        FPreviousFailed = true;
        if (skipped) {
            // Its backup failed and was reported: the file stays as it was.
        } else if (flushErrors[i] != 0) {
            failures.emplace_back(Exception(FileError("Cannot write", save.shown, flushErrors[i])), save.owner);
        } else {
            if (save.replaces) AtSaveStep(TSaveStep::BeforeRename, save.shown);
            // The last look before the rename: a name swapped or a file
            // written since it was read keeps what it holds.
            if (save.replaces && !StillHolds(save.dirFd, save.name, *save.replaces)) {
                failures.emplace_back(Exception(FileError("Cannot write", save.shown, ChangedSinceRead)), save.owner);
            } else if (const int error = save.temporary->RenameTo(save.name)) {
                failures.emplace_back(Exception(FileError("Cannot write", save.shown, error)), save.owner);
            } else {
                AtSaveStep(TSaveStep::Renamed, save.shown);
                FPreviousFailed = false;
                if (save.ownDirectory.Get() < 0) {
                    FDirectory.NoteChange();
                } else if (const int error = FlushDirectory(save.ownDirectory.Get())) {
                    failures.emplace_back(Exception(FileError("Cannot write", save.shown, error)), save.owner);
                }
            }
        }
        save.temporary.reset();
    }
    {
        const std::lock_guard lock(FLock);
        for (TSaveFailure& failure : failures) FFailures.push_back(std::move(failure));
        if (FHasFreer)
            for (TPendingSave& save : group)
                if (save.replacedHeld.Get() >= 0) FReplaced.push_back(std::move(save.replacedHeld));
    }
    FChanged.notify_all();
}

void TCommitQueue::Free()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FStopping || !FReplaced.empty(); });
        if (FReplaced.empty()) return;
        TDescriptor replaced = std::move(FReplaced.front());
        FReplaced.pop_front();
        lock.unlock();
        replaced.Close();
        lock.lock();
    }
}
