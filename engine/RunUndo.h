#pragma once

#include "engine/ReplaceInFiles.h"
#include "files/Directory.h"
#include "files/Entries.h"
#include "text/AnsiString.h"
#include "undo/UndoStore.h"
#include "undo/UndoWriter.h"

#include <cstdint>
#include <ctime>
#include <memory>

// The undo record a run keeps, prepared before it starts: the store opened,
// the room looked at, and the directory's saves hooked to the record; or why
// the run can keep none (no state folder, the originals would not fit),
// which the caller tells before the run starts. Old records are pruned only
// once the run has ended (Prune), out of the run's way.
class TRunUndo {
public:
    // For a run over directory that may keep at most bytes (see Bytes),
    // replacing search by replace, with the store in storeFolder (the user's
    // own where it is empty); for an undo, undoes is the record it undoes,
    // which pruning never takes.
    TRunUndo(const TDirectory& directory, std::uint64_t bytes, const AnsiString& search, const AnsiString& replace,
             const AnsiString& storeFolder, const AnsiString& undoes = AnsiString());
    // Waits for the directory's pending saves, then unhooks them; call End
    // first.
    ~TRunUndo();
    TRunUndo(const TRunUndo&) = delete;
    TRunUndo& operator=(const TRunUndo&) = delete;

    // Whether the run keeps a record; else WhyNot() says why, for the user
    // (empty on a system that keeps no records).
    bool Keeps() const { return FWriter != nullptr; }
    const AnsiString& WhyNot() const { return FWhyNot; }

    // Ends the record after the run, its saves all in place, whole where the
    // run did all it was to do (it was not stopped, no file failed); unhooks
    // the directory. Where the record cannot be closed, tells reportError
    // why, naming it.
    void End(const TErrorReporter& reportError, bool whole = true);

    // After End: where the record stopped covering the run (a keep that
    // failed), what to tell the user once; empty where it covered it all.
    const AnsiString& Stopped() const { return FStopped; }

    // After End and the run's account: removes the records older than the
    // store keeps by the system's clock, then the oldest beyond what it
    // keeps, never this run's own nor the one it undid.
    void Prune() noexcept;

    // The bytes a run over entries may keep: each file's, in whole blocks,
    // and with backups each one's backup that the run would overwrite.
    static std::uint64_t Bytes(const TDirectory& directory, const TEntries& entries, bool backups);
    // The same for names below root (relative, as ReplaceInListed takes
    // them), each looked at in its own directory; one that cannot be opened
    // counts nothing.
    static std::uint64_t BytesBelow(const TDirectory& root, const TEntries& names, bool backups);

private:
    const TDirectory& FDirectory;
    std::unique_ptr<TUndoStore> FStore;
    std::unique_ptr<TUndoWriter> FWriter;
    AnsiString FWhyNot;
    AnsiString FUndoes;
    AnsiString FFolder;
    AnsiString FStopped;
};
