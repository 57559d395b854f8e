#include "undo/UndoWriter.h"

#include "files/CommitQueue.h"
#include "text/FileError.h"
#include "undo/UndoFolder.h"
#include "undo/UndoSeam.h"

#include <string>

namespace {

// The system's reason in an error's message, after the name it gives.
AnsiString Reason(const Exception& error)
{
    const AnsiString& message = error.Message();
    const std::size_t named = message.rfind("\": ");
    return named == AnsiString::npos ? message : message.substr(named + 3);
}

} // namespace

// The writer's hook for a directory below the run's.
class TUndoWriter::TBelow : public TSaveHook {
public:
    TBelow(TUndoWriter& writer, const AnsiString& prefix) : FWriter(writer), FPrefix(prefix) {}

    void BeforeCommit(const std::vector<TPendingSave*>& saves) override { FWriter.BeforeCommit(saves, FPrefix); }
    void Committed(const TPendingSave& save, bool taken) override { FWriter.Committed(save, taken, FPrefix); }
    void RewrittenInPlace(const AnsiString& runName) override { FWriter.RewrittenInPlace(runName, FPrefix); }
    std::unique_ptr<TSaveHook> Below(const AnsiString& prefix) override { return FWriter.Below(FPrefix + prefix); }

private:
    TUndoWriter& FWriter;
    const AnsiString FPrefix;
};

TUndoWriter::TUndoWriter(const TUndoStore& store, const TDirectory& directory, const AnsiString& search,
                         const AnsiString& replace, std::int64_t time, const AnsiString& undoes)
    : FStore(store)
{
    FRecord.directory = UndoFolder::Absolute(directory.Path());
    FRecord.directoryKey = directory.Key();
    FRecord.time = time;
    FRecord.search = search;
    FRecord.replace = replace;
    FRecord.undoes = undoes;
}

TUndoWriter::~TUndoWriter() = default;

void TUndoWriter::Open()
{
    FRecord.folder = FStore.NewFolder();
    try {
        auto folder = FStore.OpenFolder(FRecord.folder);
        auto file = std::make_unique<TRecordFile>(*folder, "record");
        file->Append(FRecord.Header());
        FFolder = std::move(folder);
        FFile = std::move(file);
    } catch (...) {
        UndoFolder::Remove(FStore.Directory(), FRecord.folder);
        FRecord.folder.clear();
        throw;
    }
}

void TUndoWriter::Stop(const AnsiString& shown, const Exception& why)
{
    FStopped = "from " + shown + " on, this run keeps no undo record: " + Reason(why);
    if (!FFile) return;
    try {
        // Said by the record too; where even that cannot be written, the
        // record ends where its last whole line does.
        FFile->Append(TUndoRecord::StopsLine(shown, Reason(why)));
        FFile->Flush();
    } catch (const Exception&) {
    }
}

std::unique_ptr<TSaveHook> TUndoWriter::Below(const AnsiString& prefix) { return std::make_unique<TBelow>(*this, prefix); }

void TUndoWriter::BeforeCommit(const std::vector<TPendingSave*>& saves) { BeforeCommit(saves, AnsiString()); }

void TUndoWriter::BeforeCommit(const std::vector<TPendingSave*>& saves, const AnsiString& prefix)
{
    const std::lock_guard lock(FLock);
    if (!FStopped.empty() || saves.empty()) return;
    AnsiString lines;
    std::vector<TPendingSave*> recorded;
    std::vector<AnsiString> keptHere;
    const std::size_t entriesBefore = FRecord.entries.size();
    const TPendingSave* failed = nullptr;
    std::optional<Exception> why;
    try {
        if (!FFile) Open();
        for (TPendingSave* save : saves) {
            failed = save;
            if (save->digestFailure) throw *save->digestFailure;
            const AnsiString keptName = std::to_string(FKept);
            if (const int error = AtUndoStep(TUndoStep::Keep, save->shown))
                throw Exception(FileError("Cannot keep for undo", save->shown, error));
            const TKeptName kept = save->disk->Keep(*FFolder, keptName, save->originalDigest, save->shown);
            failed = nullptr;
            // A link where a backup goes is not kept: undo leaves that name alone.
            if (kept.was == TKeptName::TWas::Other || (kept.was == TKeptName::TWas::Nothing && !kept.leaves)) continue;
            TUndoEntry entry;
            entry.kind = !kept.leaves                        ? TUndoEntry::TKind::Removed
                         : kept.was == TKeptName::TWas::File ? TUndoEntry::TKind::Replaced
                                                             : TUndoEntry::TKind::Created;
            entry.backup = save->copy;
            entry.name = prefix + save->runName;
            if (kept.was == TKeptName::TWas::File) {
                entry.kept = keptName;
                keptHere.push_back(keptName);
                ++FKept;
            }
            entry.size = kept.size;
            entry.copied = kept.copied;
            entry.mode = kept.mode;
            entry.original = kept.original;
            entry.left = kept.left;
            entry.originalDigest = kept.digest;
            if (save->digest && kept.leaves) entry.digest = TSha256::Hex(save->digest->Finish());
            lines += TUndoRecord::Line(entry);
            FRecord.entries.push_back(std::move(entry));
            recorded.push_back(save);
        }
    } catch (const Exception& error) {
        why = error;
    }
    const AnsiString firstUncovered = failed ? failed->shown : AnsiString();
    const std::uint64_t before = FFile ? FFile->Size() : 0;
    try {
        if (!lines.empty()) {
            FFile->Append(lines);
            FFile->Flush();
            // The folder's own name too, before any save it covers is
            // renamed: flushed after its files, with them as a rule.
            if (!FNamed) UndoFolder::FlushNames(FStore.Directory());
            FNamed = true;
        }
    } catch (const Exception& error) {
        // None of this group is covered: its lines go, and the record stops
        // at its first save.
        FFile->CutTo(before);
        for (const AnsiString& kept : keptHere) UndoFolder::RemoveFile(*FFolder, kept);
        FRecord.entries.resize(entriesBefore);
        Stop(saves.front()->shown, error);
        return;
    }
    for (TPendingSave* save : recorded) save->recorded = true;
    if (why) Stop(firstUncovered.empty() ? saves.front()->shown : firstUncovered, *why);
}

void TUndoWriter::Committed(const TPendingSave& save, bool taken) { Committed(save, taken, AnsiString()); }

void TUndoWriter::Committed(const TPendingSave& save, bool taken, const AnsiString& prefix)
{
    if (taken) return;
    const std::lock_guard lock(FLock);
    try {
        // Told as a save that never took its name; flushed with the next
        // lines, as the name holds what it held either way.
        FFile->Append(TUndoRecord::DroppedLine(prefix + save.runName));
    } catch (const Exception&) {
    }
}

void TUndoWriter::RewrittenInPlace(const AnsiString& runName) { RewrittenInPlace(runName, AnsiString()); }

void TUndoWriter::RewrittenInPlace(const AnsiString& runName, const AnsiString& prefix)
{
    const AnsiString name = prefix + runName;
    const std::lock_guard lock(FLock);
    if (!FFile || !FStopped.empty()) return;
    for (auto entry = FRecord.entries.rbegin(); entry != FRecord.entries.rend(); ++entry) {
        if (entry->name != name) continue;
        if (!(entry->original == entry->left)) return;
        try {
            FFile->Append(TUndoRecord::RewrittenLine(name));
        } catch (const Exception&) {
        }
        return;
    }
}

void TUndoWriter::End(bool whole)
{
    const std::lock_guard lock(FLock);
    if (!FFile) return;
    if (FRecord.entries.empty()) {
        // Closed first: Windows removes no folder held open.
        FFile.reset();
        FFolder.reset();
        UndoFolder::Remove(FStore.Directory(), FRecord.folder);
        FRecord.folder.clear();
        return;
    }
    try {
        // Not flushed: a record whose end line is lost to a power cut is
        // taken as far as it goes, as a killed run's, and covers the same.
        FFile->Append(TUndoRecord::EndLine(whole && FStopped.empty()));
    } catch (const Exception&) {
        // A record that stopped has said so already.
        if (FStopped.empty()) throw;
    }
}

AnsiString TUndoWriter::Stopped() const
{
    const std::lock_guard lock(FLock);
    return FStopped;
}

AnsiString TUndoWriter::Folder() const
{
    const std::lock_guard lock(FLock);
    return FRecord.folder;
}
