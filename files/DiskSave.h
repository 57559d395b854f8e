#pragma once

#include "files/KeptName.h"
#include "text/AnsiString.h"
#include "text/Exception.h"
#include "text/Sha256.h"

#include <functional>
#include <optional>

class TDirectory;

// A save's own steps on the disk, as its system takes them: each file
// backend makes one for each temporary it hands on, and TCommitQueue takes
// the steps in its order, each once: Flush, then Commit unless the save is
// dropped, then Release.
class TDiskSave {
public:
    virtual ~TDiskSave() = default;

    // Sends the temporary's data to the disk and waits until it is there, on
    // any thread; false where that failed, which Commit then tells.
    virtual bool Flush() noexcept = 0;

    // Gives the flushed temporary its name, once the name is checked to still
    // hold what the save replaces, and notes the change in directory. Tells
    // whether the name was taken; failure gets what failed, the file shown as
    // shown, which may come after the name was taken.
    virtual bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) = 0;

    // Lets go of the temporary (removed where it took no name) and of what the
    // save holds open, but for what may wait for the disk to be freed, which
    // goes with the object: tells whether there is any. Once or more.
    virtual bool Release() noexcept = 0;

    // Before Commit, for an undo record, on any thread: adds the temporary's
    // bytes, read back from it, to digest; where the save holds the file it
    // replaces, sets original to the digest of that file's bytes (hex): of
    // the bytes the run read, where it held them whole, which Keep links
    // only where the file is unchanged since that read. Throws Exception
    // naming the file as shown where it cannot read them. Stops early once
    // dropped says that the save is dropped (a stop): its digests are then
    // of no use, and a large file's need not be read to its end.
    virtual void Digest(TSha256& digest, AnsiString& original, const AnsiString& shown,
                        const std::function<bool()>& dropped) const = 0;

    // Before Commit, for an undo record: keeps what the name holds now as
    // keptName in the folder store (a link to it where store is on the same
    // file system and nothing else links to it, else a copy whose data is on
    // the disk when it returns), and tells what it was, its digest (known,
    // where Digest read it), and what the save leaves. Throws Exception
    // naming the file as shown where it cannot, and leaves no keptName then.
    virtual TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                           const AnsiString& shown) = 0;
};
