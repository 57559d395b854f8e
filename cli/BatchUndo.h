#pragma once

#include "text/AnsiString.h"

// The driver's undo: swapster-batch --undo[=ID] [DIR] and --list-runs.

// Undoes the run of id where it is not empty (refused where a later kept
// run changed the same files), else the last run over directory (any run
// where it is null), or the run whose undo was cut short there; lists what
// that would do under dryRun; prints each error and each file left as it
// is, then "N restored, M changed since the run, K failed" unless quiet.
// keepRecord keeps the undo's own record. Returns the exit status: 2 where
// there is no such run to undo.
int UndoRun(const char* directory, const AnsiString& id, bool dryRun, bool quiet, bool keepRecord);

// Prints the kept runs, the oldest first, one a line: id, time, directory,
// texts, files, and whether it is an undo, stopped midway or damaged.
// Returns the exit status.
int ListRuns();
