#pragma once

#include "files/Directory.h"
#include "files/RecordFile.h"
#include "files/SaveHook.h"
#include "files/UndoRecord.h"
#include "files/UndoStore.h"

#include <memory>
#include <optional>

// Keeps the undo record of one run over a directory in a store: told of the
// run's saves before they take their names (set it as the directory's save
// hook), it keeps what each replaces and flushes its record, so that no
// name changes that the record does not cover. The record's folder is made
// at the first save: a run that changes nothing keeps no record.
class TUndoWriter : public TSaveHook {
public:
    // For a run over directory replacing search by replace; time in seconds
    // since 1970.
    TUndoWriter(const TUndoStore& store, const TDirectory& directory, const AnsiString& search,
                const AnsiString& replace, std::int64_t time);
    ~TUndoWriter() override;

    void BeforeCommit(const std::vector<TPendingSave*>& saves) override;

    // Closes the record once the run's saves are all in place (or removes
    // a record that holds no entry). Throws Exception naming the record.
    void End();

private:
    const TUndoStore& FStore;
    TUndoRecord FRecord;
    std::unique_ptr<TDirectory> FFolder;
    std::unique_ptr<TRecordFile> FFile;
    std::size_t FKept = 0;
};
