#pragma once

#include "text/AnsiString.h"

// For tests only: called each time a kept copy of what a save replaces
// (TDiskSave::Keep) has had bytes written, with the file's name as shown; an
// errno it returns makes the copy fail with it. Null in the programs, but
// where the seam of a record's own steps hands it on.
extern int (*KeepCopySeam)(const AnsiString& shown);

// Calls KeepCopySeam when one is set: the errno the copy is to fail with, or 0.
inline int AtKeepCopy(const AnsiString& shown) { return KeepCopySeam ? KeepCopySeam(shown) : 0; }
