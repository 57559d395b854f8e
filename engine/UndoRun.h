#pragma once

#include "engine/ReplaceInFiles.h"
#include "engine/RunObserver.h"
#include "files/Directory.h"
#include "text/AnsiString.h"
#include "undo/UndoRecord.h"
#include "undo/UndoStore.h"

#include <cstddef>
#include <functional>

// What an undo did with the run's own files (backups are told, not counted).
struct TUndoAccount {
    std::size_t restored = 0;
    std::size_t changed = 0;
    std::size_t failed = 0;
    bool stopped = false;
};

// Told of each name that undo leaves as it is, or in a dry run would change:
// the name as shown, and what ("changed since the run: left as it is",
// "would be restored").
using TUndoTell = std::function<void(const AnsiString& shown, const AnsiString& what)>;

// The undo's contract. Undoes the run of record over directory (the one it
// was made over), the last change first, deciding from bytes, never from a
// file's identity alone: each name whose bytes are what the run left (their
// SHA-256 digest) gets back the bytes it held before, from its kept file
// where that holds them still (else it is told, "the kept copy does not
// match the record", and counted as failed), through the same safe save as
// a run (a link followed, the file's attributes kept); a file rewritten in
// place whose rewrite was cut short is given back its kept copy too; each
// backup the run made is removed, and each one it overwrote gets back what
// it held, but only where its file was restored. A name that holds what it
// held before the run counts as restored; one changed or removed since the
// run (or made meanwhile where undo makes one again) is left as it is and
// told. A save the run never made (it failed) is no file of the run's.
// Errors go to reportError with the file's name, and the undo goes on; so
// does a note of the record's damaged lines. observer follows it as a run
// (an index a name of the record) and may stop it. With dryRun set nothing
// is written, and what would be done is told. The saves are hooked as any
// run's, so a directory with an undo writer as its save hook keeps a record
// of the undo itself.
TUndoAccount UndoRun(const TDirectory& directory, const TUndoStore& store, const TUndoRecord& record, bool dryRun,
                     const TErrorReporter& reportError, const TUndoTell& tell, TRunObserver* observer = nullptr);
