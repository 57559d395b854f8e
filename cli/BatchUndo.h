#pragma once

#include "text/AnsiString.h"

// The driver's undo: swapster-batch --undo [DIR] and --list-runs.

// Undoes the last run over directory (any run where it is null), or lists
// what that would do under dryRun; prints each error and each file left as
// it is, then "N restored, M changed since the run, K failed" unless quiet.
// keepRecord keeps the undo's own record. Returns the exit status: 2 where
// there is no run to undo.
int UndoLastRun(const char* directory, bool dryRun, bool quiet, bool keepRecord);

// Prints the kept runs, the oldest first, one a line: time, directory,
// texts, files. Returns the exit status.
int ListRuns();
