#pragma once

#include "platform/AnsiString.h"
#include "platform/Descriptor.h"

#include <sys/types.h>

// One directory held open for a whole run: every name of the run is looked up
// relative to this descriptor, so a rename or a link planted on the way to
// the directory cannot move the run elsewhere once it has started.
class TDirectory {
public:
    // Opens the directory at path. Names in messages are shown as they are
    // given, or prefixed with path when showPath is set (for callers that
    // work with whole paths). Throws Exception naming the directory and the
    // reason when it cannot be opened.
    explicit TDirectory(const AnsiString& path, bool showPath = false);

    // The open descriptor, for the *at calls.
    int Descriptor() const { return FFd.Get(); }

    // The path it was opened by.
    const AnsiString& Path() const { return FPath; }

    // Who owned the directory when it was opened.
    uid_t Owner() const { return FOwner; }

    // name as messages show it.
    AnsiString Shown(const AnsiString& name) const;

    // Records that a name in the directory has changed, for Flush.
    void NoteChange() const { FChanged = true; }

    // Flushes the directory's entries to the disk if a name in it changed
    // since the last flush, so that renames done survive a power cut. Throws
    // Exception naming the directory when the flush fails.
    void Flush() const;

    // Removes the temporaries left in the directory by killed runs of the
    // same user (see TTemporaryFile); finds and reports nothing otherwise.
    void RemoveStaleTemporaries() const;

private:
    TDescriptor FFd;
    AnsiString FPath;
    AnsiString FPrefix;
    uid_t FOwner = 0;
    mutable bool FChanged = false;
};
