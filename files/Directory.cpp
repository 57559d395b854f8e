// What a directory does alike on every system: the saves it hands to its
// queue, and the names shown in messages.
#include "files/Directory.h"

#include "files/CommitQueue.h"

#include <memory>
#include <utility>

// Defined here, where TCommitQueue is complete, since deleting FQueue needs the whole type.
TDirectory::~TDirectory() = default;

AnsiString TDirectory::Shown(const AnsiString& name) const { return FPrefix + name; }

void TDirectory::Save(TPendingSave save) const
{
    // Counted before the queue gets the save, so that Changes() is no longer 0 by the time a name
    // can move.
    CountChange();
    if (!FQueue) FQueue = std::make_unique<TCommitQueue>(*this, FHook);
    // Stamped at hand-over, so a later SetSaveOwner leaves the saves already queued with their own
    // owner.
    save.owner = FSaveOwner;
    FQueue->Add(std::move(save));
}

bool TDirectory::Pending(const AnsiString& runName, const TFileKey* file) const
{
    return FQueue && FQueue->Touches(runName, file, &TDirectory::SameName);
}

std::size_t TDirectory::Committed() const { return FQueue ? FQueue->Committed() : 0; }

void TDirectory::Settle() const
{
    if (FQueue) FQueue->Wait();
}

// Without a queue no save was handed on, so the answer is true at once.
bool TDirectory::SettledWithin(std::chrono::milliseconds within) const { return !FQueue || FQueue->WaitFor(within); }

void TDirectory::AwaitDescriptors() const
{
    if (FQueue) FQueue->WaitReleased();
}

void TDirectory::DropPending() const
{
    if (FQueue) FQueue->Drop();
}

std::vector<TSaveFailure> TDirectory::Commit() const
{
    // Waits first, or the failures of saves still pending would be left out.
    Settle();
    return TakeFailures();
}

std::vector<TSaveFailure> TDirectory::TakeFailures() const
{
    return FQueue ? FQueue->TakeFailures() : std::vector<TSaveFailure>{};
}
