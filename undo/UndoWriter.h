#pragma once

#include "files/Directory.h"
#include "files/SaveHook.h"
#include "undo/RecordFile.h"
#include "undo/UndoRecord.h"
#include "undo/UndoStore.h"

#include <memory>
#include <mutex>

// Keeps the undo record of one run over a directory in a store: told of the
// run's saves before they take their names (set it as the directory's save
// hook), it keeps what each replaces and flushes its record, so that no
// name changes that the record does not cover. The record's folder is made
// at the first save: a run that changes nothing keeps no record. A record
// never makes the run worse: where it cannot keep what a save replaces (no
// room, no descriptor, a copy cut short), it stops there, says where in its
// last line, and the run goes on without it.
class TUndoWriter : public TSaveHook {
public:
    // For a run over directory replacing search by replace; time in seconds
    // since 1970; for an undo, undoes is the folder of the record it undoes.
    TUndoWriter(const TUndoStore& store, const TDirectory& directory, const AnsiString& search,
                const AnsiString& replace, std::int64_t time, const AnsiString& undoes = AnsiString());
    ~TUndoWriter() override;

    void BeforeCommit(const std::vector<TPendingSave*>& saves) override;
    void Committed(const TPendingSave& save, bool taken) override;
    void RewrittenInPlace(const AnsiString& runName) override;
    // The record covers the saves of a directory below the run's too, its
    // names with prefix before them, so that one record covers a tree.
    std::unique_ptr<TSaveHook> Below(const AnsiString& prefix) override;

    // Closes the record once the run's saves are all in place, whole where
    // the run did all it was to do (or removes a record that holds no entry).
    // Throws Exception naming the record, unless the record had stopped.
    void End(bool whole);

    // Where the record stopped covering the run, for the user ("from NAME on,
    // this run keeps no undo record: REASON"); empty while it covers it.
    AnsiString Stopped() const;

    // The record's folder in the store; empty until it is made.
    AnsiString Folder() const;

private:
    class TBelow;

    void BeforeCommit(const std::vector<TPendingSave*>& saves, const AnsiString& prefix);
    void Committed(const TPendingSave& save, bool taken, const AnsiString& prefix);
    void RewrittenInPlace(const AnsiString& runName, const AnsiString& prefix);
    // Makes the record's folder and file, and writes its first lines.
    void Open();
    // The record stops covering the run from the save named shown on.
    void Stop(const AnsiString& shown, const Exception& why);

    const TUndoStore& FStore;
    TUndoRecord FRecord;
    std::unique_ptr<TDirectory> FFolder;
    std::unique_ptr<TRecordFile> FFile;
    std::size_t FKept = 0;
    // Whether the record's folder's own name is on the disk.
    bool FNamed = false;
    // The committer tells of failed saves while the coverer keeps others.
    mutable std::mutex FLock;
    AnsiString FStopped;
};
