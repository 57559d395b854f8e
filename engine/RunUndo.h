#pragma once

#include "engine/ReplaceInFiles.h"
#include "files/Directory.h"
#include "files/Entries.h"
#include "files/UndoStore.h"
#include "files/UndoWriter.h"
#include "text/AnsiString.h"

#include <cstdint>
#include <ctime>
#include <memory>

// The undo record a run keeps, prepared before it starts: the store opened,
// room made, and the directory's saves hooked to the record; or why the run
// can keep none (no state folder, the originals would not fit), which the
// caller tells before the run starts.
class TRunUndo {
public:
    // For a run over directory that may change files of at most bytes in
    // all, replacing search by replace, with the store in storeFolder (the
    // user's own where it is empty).
    TRunUndo(const TDirectory& directory, std::uint64_t bytes, const AnsiString& search, const AnsiString& replace,
             const AnsiString& storeFolder);
    // Unhooks the directory's saves; call End first.
    ~TRunUndo();
    TRunUndo(const TRunUndo&) = delete;
    TRunUndo& operator=(const TRunUndo&) = delete;

    // Whether the run keeps a record; else WhyNot() says why, for the user
    // (empty on a system that keeps no records).
    bool Keeps() const { return FWriter != nullptr; }
    const AnsiString& WhyNot() const { return FWhyNot; }

    // Ends the record after the run, its saves all in place; unhooks the
    // directory. Where the record cannot be closed, tells reportError why,
    // naming it.
    void End(const TErrorReporter& reportError);

    // The bytes the files of entries hold now, those a run over them could
    // change.
    static std::uint64_t Bytes(const TDirectory& directory, const TEntries& entries);

private:
    const TDirectory& FDirectory;
    std::unique_ptr<TUndoStore> FStore;
    std::unique_ptr<TUndoWriter> FWriter;
    AnsiString FWhyNot;
};
