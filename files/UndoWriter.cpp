/*
 * Writes a run's undo record in step with its saves. The first BeforeCommit makes the record's
 * folder and header. Each call has its saves keep their old files there, then appends the entries
 * and flushes them before it returns, as the names may change after that. End comes last and
 * closes the record, or removes the folder if there was no entry.
 */
#include "files/UndoWriter.h"

#include "files/CommitQueue.h"
#include "files/UndoFolder.h"

#include <string>

TUndoWriter::TUndoWriter(const TUndoStore& store, const TDirectory& directory, const AnsiString& search,
                         const AnsiString& replace, std::int64_t time)
    : FStore(store)
{
    FRecord.directory = UndoFolder::Absolute(directory.Path());
    // TUndoStore::Last finds the record by this key, not by the path.
    FRecord.directoryKey = directory.Key();
    FRecord.time = time;
    FRecord.search = search;
    FRecord.replace = replace;
}

TUndoWriter::~TUndoWriter() = default;

void TUndoWriter::BeforeCommit(const std::vector<TPendingSave*>& saves)
{
    if (!FFolder) {
        const AnsiString folder = UndoFolder::Join(FStore.Folder(), UndoFolder::NewName(FRecord.time));
        UndoFolder::MakePrivate(folder);
        FFolder = std::make_unique<TDirectory>(folder);
        FFile = std::make_unique<TRecordFile>(*FFolder, "record");
        FFile->Append(FRecord.Header());
    }
    AnsiString lines;
    for (TPendingSave* save : saves) {
        // The number moves on only when a file was kept: after a replaced file "0" and a newly
        // created one, the next replaced file is "1".
        const AnsiString keptName = std::to_string(FKept);
        const TKeptName kept = save->disk->Keep(*FFolder, keptName, save->shown);
        // A link where a backup goes is not kept: undo leaves that name alone.
        if (kept.was == TKeptName::TWas::Other || (kept.was == TKeptName::TWas::Nothing && !kept.leaves)) continue;
        TUndoEntry entry;
        // A name that held nothing and gets nothing was skipped above, so Removed means there was
        // a file.
        entry.kind = !kept.leaves                        ? TUndoEntry::TKind::Removed
                     : kept.was == TKeptName::TWas::File ? TUndoEntry::TKind::Replaced
                                                         : TUndoEntry::TKind::Created;
        entry.backup = save->copy;
        entry.name = save->runName;
        if (kept.was == TKeptName::TWas::File) {
            entry.kept = keptName;
            ++FKept;
        }
        entry.size = kept.size;
        entry.copied = kept.copied;
        entry.mode = kept.mode;
        entry.original = kept.original;
        entry.left = kept.left;
        // A removed name has no new bytes to take a digest of.
        if (save->digest && kept.leaves) entry.digest = TSha256::Hex(save->digest->Finish());
        lines += TUndoRecord::Line(entry);
        FRecord.entries.push_back(std::move(entry));
    }
    FFile->Append(lines);
    FFile->Flush();
}

void TUndoWriter::End()
{
    if (!FFolder) return;
    if (FRecord.entries.empty()) {
        // Closed first: Windows removes no folder held open.
        const AnsiString folder = FFolder->Path();
        // The file goes before the folder it was opened in, and the path was copied because
        // FFolder goes too.
        FFile.reset();
        FFolder.reset();
        UndoFolder::Remove(folder);
        return;
    }
    // Written only here, so the record of a run that never got this far parses as not complete.
    FFile->Append(TUndoRecord::EndLine());
    FFile->Flush();
}
