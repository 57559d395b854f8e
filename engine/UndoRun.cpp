#include "engine/UndoRun.h"

#include "files/SourceFile.h"
#include "text/Sha256.h"

#include <map>
#include <optional>
#include <vector>

namespace {

constexpr const char* Changed = "changed since the run: left as it is";

enum class TDone { Restored, Changed, Failed, Told };

// The digest of the bytes of file.
AnsiString DigestOf(const TSourceFile& file)
{
    TSha256 digest;
    file.Read([&digest](std::string_view piece) {
        digest.Add(piece);
        return true;
    });
    return TSha256::Hex(digest.Finish());
}

// Whether file holds the bytes entry kept, as a file the run was to rewrite
// in place and did not (its rewrite failed, or the run was killed first).
bool HoldsKept(const TSourceFile& file, const TUndoStore& store, const TUndoRecord& record, const TUndoEntry& entry)
{
    TSha256 kept;
    store.ReadKept(record, entry, [&kept](std::string_view piece) {
        kept.Add(piece);
        return true;
    });
    return DigestOf(file) == TSha256::Hex(kept.Finish());
}

// Whether file holds what the run left as entry says: the same file and the
// same bytes.
bool HoldsLeft(const TSourceFile& file, const TUndoEntry& entry)
{
    return file.Key() == entry.left && !entry.digest.empty() && DigestOf(file) == entry.digest;
}

// The names this undo has given back what they held, and the file that held
// it: an earlier change of the same name (a backup a later file of the run
// replaced, under a mask that took backups too) found that file there.
using TRestored = std::map<AnsiString, TFileKey>;

TDone UndoEntry(const TDirectory& directory, const TUndoStore& store, const TUndoRecord& record,
                const TUndoEntry& entry, bool dryRun, const TUndoTell& tell, TRestored& restored)
{
    const AnsiString shown = directory.Shown(entry.name);
    if (entry.kind == TUndoEntry::TKind::Removed) {
        // Someone made a file of that name since: it is theirs.
        if (directory.Holds(entry.name)) {
            tell(shown, Changed);
            return TDone::Changed;
        }
        if (dryRun) {
            tell(shown, "would be made again");
            return TDone::Restored;
        }
        TSourceFile::SaveNew(
            directory, entry.name,
            [&](const std::function<void(std::string_view)>& add) {
                store.ReadKept(record, entry, [&add](std::string_view piece) {
                    add(piece);
                    return true;
                });
            },
            entry.mode);
        return TDone::Restored;
    }
    if (!directory.Holds(entry.name)) {
        // A name the run made and that is not there (the run was killed
        // before it, or it was removed since) is as undo would leave it.
        if (entry.kind == TUndoEntry::TKind::Created) return TDone::Restored;
        tell(shown, "removed since the run: left as it is");
        return TDone::Changed;
    }
    if (directory.Pending(entry.name)) directory.Settle();
    const TSourceFile file(directory, entry.name);
    const auto ours = restored.find(entry.name);
    const bool undoneHere = ours != restored.end() && ours->second == entry.left;
    // A save the run never made (it failed, or the run was killed first);
    // a file the run rewrote in place is the same file, and its bytes tell.
    const bool inPlace = entry.left == entry.original;
    if (!undoneHere && !inPlace && entry.kind == TUndoEntry::TKind::Replaced && file.Key() == entry.original)
        return TDone::Restored;
    if (!undoneHere && !HoldsLeft(file, entry)) {
        if (inPlace && !entry.kept.empty() && HoldsKept(file, store, record, entry)) return TDone::Restored;
        tell(shown, Changed);
        return TDone::Changed;
    }
    const bool made = entry.kind == TUndoEntry::TKind::Created;
    if (dryRun) {
        tell(shown, made ? "would be removed" : "would be restored");
        return TDone::Restored;
    }
    if (made) {
        file.Remove(entry.name);
        return TDone::Restored;
    }
    file.BeginReplace(entry.name);
    store.ReadKept(record, entry, [&file](std::string_view piece) {
        file.AppendReplacement(piece);
        return true;
    });
    // A backup the run overwrote had attributes of its own, which its kept
    // link still has; the one the run made took its file's. A file of the
    // run keeps what it has now: the run kept its attributes, and a change
    // made to them since is someone's later work.
    if (entry.backup && !entry.copied) {
        const TDirectory keptFolder(store.RecordFolder(record), true);
        const TSourceFile kept(keptFolder, entry.kept);
        file.EndReplace(&kept);
    } else {
        file.EndReplace();
    }
    restored[entry.name] = entry.original;
    return TDone::Restored;
}

} // namespace

TUndoAccount UndoRun(const TDirectory& directory, const TUndoStore& store, const TUndoRecord& record, bool dryRun,
                     const TErrorReporter& reportError, const TUndoTell& tell, TRunObserver* observer)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    TUndoAccount account;
    const std::size_t count = record.entries.size();
    std::vector<TDone> done(count, TDone::Told);
    TRestored restored;
    auto fail = [&](const Exception& error, std::size_t i) {
        reportError(error);
        done[i] = TDone::Failed;
    };
    if (!dryRun) directory.RemoveStaleTemporaries();
    // The last change first, as it came last.
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = count - 1 - step;
        const TUndoEntry& entry = record.entries[i];
        if (watch.StopRequested(step)) {
            account.stopped = true;
            break;
        }
        watch.FileStarting(step, count);
        watch.EntryRead(step, entry.name);
        directory.SetSaveOwner(i);
        try {
            done[i] = UndoEntry(directory, store, record, entry, dryRun, tell, restored);
        } catch (const Exception& error) {
            // The earlier saves' failures first, as they came first.
            for (const TSaveFailure& failure : directory.Commit()) fail(failure, failure.Owner());
            fail(error, i);
        }
        for (const TSaveFailure& failure : directory.TakeFailures()) fail(failure, failure.Owner());
    }
    for (const TSaveFailure& failure : directory.Commit()) fail(failure, failure.Owner());
    try {
        directory.Flush();
    } catch (const Exception& error) {
        reportError(error);
        ++account.failed;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (done[i] == TDone::Failed) ++account.failed;
        else if (record.entries[i].backup || done[i] == TDone::Told) continue;
        else if (done[i] == TDone::Restored) ++account.restored;
        else ++account.changed;
    }
    return account;
}
