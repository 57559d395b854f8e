#pragma once

#include <vector>

struct TPendingSave;

// What is told of the saves of a directory just before they take their names:
// an undo record keeps there what they replace.
class TSaveHook {
public:
    virtual ~TSaveHook() = default;

    // Called on the committer with flushed saves, in their order, before any
    // of them takes its name; returns once what must outlive their renames is
    // on the disk. An Exception fails every one of them, which then leaves
    // its name as it is.
    virtual void BeforeCommit(const std::vector<TPendingSave*>& saves) = 0;
};
