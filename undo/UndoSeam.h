#pragma once

#include "text/AnsiString.h"

#include <functional>

// The steps of keeping an undo record at which the fault suite makes a
// failure happen, or kills the run, in the keeping itself rather than by
// racing it from outside.
enum class TUndoStep {
    // The record's file is about to be made in its new folder.
    Create,
    // What a save replaces is about to be kept (linked or copied).
    Keep,
    // A kept copy of an original has its first bytes written.
    Copy,
    // Lines are about to be appended to the record.
    Append,
    // The record is about to be flushed.
    Flush,
};

// For tests only: called at each step with the name it concerns (the file
// kept, or the record); an errno it returns makes the step fail with it (an
// append then writes half of its lines first, as a short write does). Empty
// in the programs.
extern std::function<int(TUndoStep step, const AnsiString& name)> UndoSeam;

// Calls UndoSeam when one is set: the errno the step is to fail with, or 0.
inline int AtUndoStep(TUndoStep step, const AnsiString& name) { return UndoSeam ? UndoSeam(step, name) : 0; }
