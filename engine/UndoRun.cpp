#include "engine/UndoRun.h"

#include "files/SaveHook.h"
#include "files/SourceFile.h"
#include "text/Sha256.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Changed = "changed since the run: left as it is";
constexpr const char* Mismatch = "the kept copy does not match the record: left as it is";
constexpr const char* BackupLeft = "the backup of a file left as it is: left as it is";
// How the file layer words a save whose name no longer held what it found
// there (see ChangedSinceRead).
constexpr std::string_view NameChanged = "The file changed since it was read";

enum class TDone { Restored, Changed, Failed, Told };

// A kept copy whose bytes are not those the record holds the digest of.
class TKeptMismatch : public Exception {
public:
    TKeptMismatch() : Exception(Mismatch) {}
};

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

// The digest of what entry holds before the run: the record's, or for an
// older record (which held none) that of its kept bytes.
AnsiString OriginalDigest(const TUndoStore& store, const TUndoRecord& record, const TUndoEntry& entry)
{
    if (!entry.originalDigest.empty() || entry.kept.empty()) return entry.originalDigest;
    TSha256 kept;
    store.ReadKept(record, entry, [&kept](std::string_view piece) {
        kept.Add(piece);
        return true;
    });
    return TSha256::Hex(kept.Finish());
}

// Hands the kept bytes of entry to add, in pieces; throws TKeptMismatch, so
// that the caller hands nothing on, where they are not what the record
// holds the digest of.
void ReadKeptChecked(const TUndoStore& store, const TUndoRecord& record, const TUndoEntry& entry,
                     const AnsiString& original, const std::function<void(std::string_view)>& add)
{
    TSha256 digest;
    store.ReadKept(record, entry, [&](std::string_view piece) {
        digest.Add(piece);
        add(piece);
        return true;
    });
    if (TSha256::Hex(digest.Finish()) != original) throw TKeptMismatch();
}

// Undoes entry, whose name is bare in directory.
TDone UndoEntry(const TDirectory& directory, const AnsiString& bare, const TUndoStore& store,
                const TUndoRecord& record, const TUndoEntry& entry, bool dryRun, const TUndoTell& tell)
{
    const AnsiString shown = directory.Shown(bare);
    if (entry.dropped) return TDone::Told;
    if (entry.kind == TUndoEntry::TKind::Removed) {
        // Someone made a file of that name since: it is theirs.
        if (directory.Holds(bare)) {
            tell(shown, Changed);
            return TDone::Changed;
        }
        if (dryRun) {
            tell(shown, "would be made again");
            return TDone::Restored;
        }
        const AnsiString original = OriginalDigest(store, record, entry);
        TSourceFile::SaveNew(
            directory, bare,
            [&](const std::function<void(std::string_view)>& add) {
                ReadKeptChecked(store, record, entry, original, add);
            },
            entry.mode);
        return TDone::Restored;
    }
    if (!directory.Holds(bare)) {
        // A name the run made and that is not there (the run was killed
        // before it, or it was removed since) is as undo would leave it.
        if (entry.kind == TUndoEntry::TKind::Created) return TDone::Restored;
        tell(shown, "removed since the run: left as it is");
        return TDone::Changed;
    }
    if (directory.Pending(bare)) directory.Settle();
    const TSourceFile file(directory, bare);
    // Decided from the bytes, never from the file's identity alone: an
    // editor's save or a reused inode number tells nothing.
    const AnsiString now = DigestOf(file);
    const bool made = entry.kind == TUndoEntry::TKind::Created;
    const AnsiString original = made ? AnsiString() : OriginalDigest(store, record, entry);
    const bool asLeft = !entry.digest.empty() && now == entry.digest;
    if (!asLeft) {
        // Never replaced: the run was killed first, or its save failed.
        if (!original.empty() && now == original) return TDone::Restored;
        // A rewrite in place cut short (a kill, a full disk) holds neither;
        // its kept copy is what it held.
        const bool cutShort =
            entry.original == entry.left && !entry.rewritten && !entry.kept.empty() && file.Key() == entry.original;
        if (!cutShort) {
            tell(shown, Changed);
            return TDone::Changed;
        }
    }
    if (dryRun) {
        tell(shown, made ? "would be removed" : "would be restored");
        return TDone::Restored;
    }
    if (made) {
        file.Remove(bare);
        return TDone::Restored;
    }
    file.BeginReplace(bare);
    // Nothing is handed on where the kept bytes do not match: the begun
    // save goes with the file.
    ReadKeptChecked(store, record, entry, original, [&file](std::string_view piece) { file.AppendReplacement(piece); });
    // A backup the run overwrote had attributes of its own, which its kept
    // link still has; the one the run made took its file's. A file of the
    // run keeps what it has now: the run kept its attributes, and a change
    // made to them since is someone's later work.
    if (entry.backup && !entry.copied) {
        const std::unique_ptr<TDirectory> keptFolder = store.OpenFolder(record.folder);
        const TSourceFile kept(*keptFolder, entry.kept);
        file.EndReplace(&kept);
    } else {
        file.EndReplace();
    }
    return TDone::Restored;
}

// The entry of the file whose backup entry i is (its name and ".BAK"),
// which comes after it; count where there is none.
std::size_t FileOfBackup(const TUndoRecord& record, std::size_t i)
{
    for (std::size_t j = i + 1; j < record.entries.size(); ++j) {
        const TUndoEntry& entry = record.entries[j];
        if (!entry.backup && entry.name + ".BAK" == record.entries[i].name) return j;
    }
    return record.entries.size();
}

// The directory that each name of a record over a tree is in: the undone
// directory, or one below it opened from there one name at a time, never
// through a link (see TDirectory), its saves told to the undone one's hook as
// the names below it. One directory below is held at a time; the one left
// has its saves committed and its names flushed first.
class TPlaces {
public:
    using TFailed = std::function<void(const TSaveFailure&)>;

    TPlaces(const TDirectory& root, const TErrorReporter& reportError, TFailed failed)
        : FRoot(root), FReportError(reportError), FFailed(std::move(failed))
    {
    }
    ~TPlaces() { Leave(); }

    // The directory that name is in, and its bare name there; throws
    // Exception naming it where that directory cannot be opened, or where
    // name would lead out of the undone directory.
    const TDirectory& Of(const AnsiString& name, AnsiString& bare)
    {
        const std::size_t last = name.rfind(PathSeparator);
        if (last == AnsiString::npos) {
            bare = name;
            return FRoot;
        }
        bare = name.substr(last + 1);
        const AnsiString path = name.substr(0, last);
        if (FHeld && path == FPath) return *FHeld;
        Leave();
        std::vector<std::unique_ptr<TDirectory>> chain;
        for (std::size_t from = 0; from <= path.size();) {
            const std::size_t to = std::min(path.find(PathSeparator, from), path.size());
            const AnsiString part = path.substr(from, to - from);
            if (part.empty() || part == "." || part == "..")
                throw Exception("The undo record names \"" + FRoot.Shown(name) + "\", which is not below \"" +
                                FRoot.Path() + "\": left as it is");
            chain.push_back(std::make_unique<TDirectory>(chain.empty() ? FRoot : *chain.back(), part,
                                                         FRoot.IsDryRun()));
            from = to + 1;
        }
        FHeld = std::move(chain.back());
        FPath = path;
        if (TSaveHook* hook = FRoot.SaveHook()) {
            FHook = hook->Below(path + PathSeparator);
            FHeld->SetSaveHook(FHook.get());
        }
        return *FHeld;
    }

    // The directories that had saves, the undone one too, committed and flushed.
    void End()
    {
        Leave();
        for (const TSaveFailure& failure : FRoot.Commit()) FFailed(failure);
        Flush(FRoot);
    }

    // How many flushes failed.
    std::size_t FlushFailures() const { return FFlushFailures; }

private:
    void Flush(const TDirectory& directory)
    {
        try {
            directory.Flush();
        } catch (const Exception& error) {
            FReportError(error);
            ++FFlushFailures;
        }
    }

    void Leave()
    {
        if (!FHeld) return;
        for (const TSaveFailure& failure : FHeld->Commit()) FFailed(failure);
        Flush(*FHeld);
        FHeld->SetSaveHook(nullptr);
        FHeld.reset();
        FHook.reset();
        FPath.clear();
    }

    const TDirectory& FRoot;
    const TErrorReporter& FReportError;
    TFailed FFailed;
    AnsiString FPath;
    std::unique_ptr<TSaveHook> FHook;
    std::unique_ptr<TDirectory> FHeld;
    std::size_t FFlushFailures = 0;
};

} // namespace

TUndoAccount UndoRun(const TDirectory& directory, const TUndoStore& store, const TUndoRecord& record, bool dryRun,
                     const TErrorReporter& reportError, const TUndoTell& tell, TRunObserver* observer)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    TUndoAccount account;
    const std::size_t count = record.entries.size();
    std::vector<TDone> done(count, TDone::Told);
    auto fail = [&](const Exception& error, std::size_t i) {
        // A name that no longer held what the undo found there (or a new
        // name someone took meanwhile) is someone's later work.
        if (error.Message().ends_with(NameChanged)) {
            tell(directory.Shown(record.entries[i].name), Changed);
            done[i] = TDone::Changed;
        } else if (dynamic_cast<const TKeptMismatch*>(&error)) {
            tell(directory.Shown(record.entries[i].name), Mismatch);
            done[i] = TDone::Failed;
        } else {
            reportError(error);
            done[i] = TDone::Failed;
        }
    };
    if (record.damaged > 0)
        reportError(Exception("The undo record \"" + store.RecordFolder(record) + "\" has " +
                              std::to_string(record.damaged) +
                              (record.damaged == 1 ? " damaged line" : " damaged lines") +
                              ", left out: what they name is left as it is"));
    if (!dryRun) directory.RemoveStaleTemporaries();
    TPlaces places(directory, reportError, [&fail](const TSaveFailure& failure) { fail(failure, failure.Owner()); });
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
        const TDirectory* place = &directory;
        try {
            AnsiString bare;
            place = &places.Of(entry.name, bare);
            place->SetSaveOwner(i);
            // A backup goes, or gets back what it held, only where its file
            // did: otherwise it may be the only copy of what the file held.
            const std::size_t of = entry.backup ? FileOfBackup(record, i) : count;
            if (of < count && place->Pending(bare.substr(0, bare.size() - 4))) {
                for (const TSaveFailure& failure : place->Commit()) fail(failure, failure.Owner());
            }
            if (of < count && (done[of] == TDone::Changed || done[of] == TDone::Failed)) {
                tell(directory.Shown(entry.name), BackupLeft);
                done[i] = TDone::Told;
            } else {
                done[i] = UndoEntry(*place, bare, store, record, entry, dryRun, tell);
            }
        } catch (const TKeptMismatch&) {
            for (const TSaveFailure& failure : place->Commit()) fail(failure, failure.Owner());
            fail(TKeptMismatch(), i);
        } catch (const Exception& error) {
            // The earlier saves' failures first, as they came first.
            for (const TSaveFailure& failure : place->Commit()) fail(failure, failure.Owner());
            fail(error, i);
        }
        for (const TSaveFailure& failure : place->TakeFailures()) fail(failure, failure.Owner());
    }
    places.End();
    account.failed += places.FlushFailures();
    for (std::size_t i = 0; i < count; ++i) {
        if (done[i] == TDone::Failed) ++account.failed;
        else if (record.entries[i].backup || done[i] == TDone::Told) continue;
        else if (done[i] == TDone::Restored) ++account.restored;
        else ++account.changed;
    }
    return account;
}
