#pragma once

#include "platform/AnsiString.h"
#include "platform/Descriptor.h"
#include "platform/Exception.h"
#include "platform/SaveFailure.h"
#include "platform/TemporaryFile.h"
#include "platform/Worker.h"

#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

class TDirectory;

// One written temporary waiting to take its name.
struct TPendingSave {
    std::unique_ptr<TTemporaryFile> temporary;
    // The directory of the name: the run's, or one opened for a link's target.
    TDescriptor ownDirectory;
    int dirFd = -1;
    AnsiString name;
    // The name as messages show it, and as the run's directory holds it.
    AnsiString shown;
    AnsiString runName;
    // For a rewritten file: what the name must still hold at the rename.
    std::optional<struct stat> replaces;
    // The file it replaces, held open so that the rename does not free it:
    // freeing a file may wait for the disk (a discard, on a file system
    // mounted to discard freed blocks), and is left to a thread of its own.
    TDescriptor replacedHeld;
    // A file whose backup is the save before it: dropped if that one failed.
    bool needsPrevious = false;
    std::size_t bytes = 0;
    // The file of the run it is for, told with its failure.
    std::size_t owner = 0;
};

// The saves of a run, committed in groups: a group's data is flushed by a few
// threads together, then each temporary takes its name in the order the run
// made them, on a committer thread, while the run reads the next files. A
// group goes once it holds 64 files or 64 MiB, or its first save is 100 ms
// old. Nothing takes a name before its data is on the disk; a backup takes
// its name before its file does; a save whose name was swapped or written
// since it was read fails and leaves the name as it is.
class TCommitQueue {
public:
    // Saves into directory (whose changes it notes for its flush).
    explicit TCommitQueue(const TDirectory& directory);
    // Commits what is still pending.
    ~TCommitQueue();
    TCommitQueue(const TCommitQueue&) = delete;
    TCommitQueue& operator=(const TCommitQueue&) = delete;

    // Adds a save to the group in hand; may wait while earlier groups commit.
    void Add(TPendingSave save);

    // Whether a pending save concerns runName in the run's directory, or the
    // file (device, inode) that a pending save replaces.
    bool Touches(const AnsiString& runName, const struct stat* file) const;

    // Commits every pending save and waits until they have taken their names.
    void Wait();

    // The failures of the saves committed so far and not taken yet, in the
    // order of the saves. Hands on a group that has waited long enough.
    std::vector<TSaveFailure> TakeFailures();

private:
    using TGroup = std::vector<TPendingSave>;

    void HandOn();
    void HandOnIfDue();
    void Run();
    void CommitGroup(TGroup& group);
    void Free();

    const TDirectory& FDirectory;
    TGroup FGroup;
    std::size_t FGroupBytes = 0;
    std::chrono::steady_clock::time_point FGroupStart;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    // Handed on, the front one being committed; removed once committed.
    std::deque<TGroup> FQueue;
    std::vector<TSaveFailure> FFailures;
    bool FStopping = false;
    // The committer's own: whether the last save it handled failed.
    bool FPreviousFailed = false;
    // Without it (no thread to be had) groups commit on the run's thread.
    TWorker FCommitter;
    bool FHasCommitter = false;
    // Closes the replaced files after their renames (see replacedHeld), out
    // of the way of the next renames; without it the committer does.
    std::deque<TDescriptor> FReplaced;
    // Freeing files waits for the disk, which works on several at once.
    TWorker FFreers[4];
    bool FHasFreer = false;
};
