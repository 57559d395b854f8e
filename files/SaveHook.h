#pragma once

#include "text/AnsiString.h"

#include <memory>
#include <vector>

struct TPendingSave;

// What is told of the saves of a directory just before they take their names:
// an undo record keeps there what they replace.
class TSaveHook {
public:
    virtual ~TSaveHook() = default;

    // Called on the committer with flushed saves, in their order, before any
    // of them takes its name; returns once what must outlive their renames is
    // on the disk. Where it cannot keep that for a save, it marks none from
    // there on as recorded and the saves go on without it. An Exception
    // (only for want of memory) fails every one of them, which then leaves
    // its name as it is.
    virtual void BeforeCommit(const std::vector<TPendingSave*>& saves) = 0;

    // Called on the committer once a save it was told of has taken its name,
    // or not (it failed, and its name holds what it held).
    virtual void Committed(const TPendingSave& save, bool taken) = 0;

    // Called once runName, told of as rewritten in place before the rewrite
    // (CoverInPlace), holds its new content whole.
    virtual void RewrittenInPlace(const AnsiString& runName) = 0;

    // A hook for the saves of a directory below the hooked one in the same
    // run, told to this one as the names below (prefix, the directory's path
    // and its separator, before each); null where this hook covers only its
    // own directory (the default). It serves while this one does.
    virtual std::unique_ptr<TSaveHook> Below(const AnsiString& prefix);
};
