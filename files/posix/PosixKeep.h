#pragma once

#include "files/Directory.h"
#include "files/KeptName.h"
#include "text/AnsiString.h"

// What an undo record keeps of a name of dirFd before a save takes it: the
// file held open as heldFd where the save holds it, else what name holds now
// (never through a link). Kept as keptName in store, linked where it can be,
// else copied and flushed; leftFd is the file the save puts there (-1 for
// none), which may be heldFd itself for a file rewritten in place: then it
// is copied, as a link would change with it. Throws Exception naming shown.
TKeptName KeepName(int heldFd, int dirFd, const AnsiString& name, int leftFd, const TDirectory& store,
                   const AnsiString& keptName, const AnsiString& shown);
