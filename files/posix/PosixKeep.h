#pragma once

#include "files/Directory.h"
#include "files/KeptName.h"
#include "text/AnsiString.h"

#include <functional>
#include <sys/stat.h>

// What an undo record keeps of a name of dirFd before a save takes it: the
// file held open as heldFd where the save holds it, else what name holds now
// (never through a link). Kept as keptName in store, linked where it can be
// and no other name links to it, else copied and flushed; leftFd is the file
// the save puts there (-1 for none), which may be heldFd itself for a file
// rewritten in place: then it is copied, as a link would change with it.
// known is the digest of heldFd's bytes where the save read it already.
// Where read is given (what the save read, which the name must still hold,
// status-change time and all), the link is taken only where heldFd is still
// that, and read takes the status-change time the link gives it. Throws
// Exception naming shown, leaving no keptName.
TKeptName KeepName(int heldFd, int dirFd, const AnsiString& name, int leftFd, const TDirectory& store,
                   const AnsiString& keptName, const AnsiString& known, struct stat* read, const AnsiString& shown);

// The SHA-256 digest (hex) of what fd holds, read from its start (to its
// end, or until stop, where given, says to stop).
AnsiString DigestOf(int fd, const AnsiString& shown, const std::function<bool()>& stop = {});
