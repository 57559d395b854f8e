/*
 * Defines the process-wide undo hook, empty until a callable is assigned.
 */
#include "files/UndoSeam.h"

std::function<int(TUndoStep step, const AnsiString& name)> UndoSeam;
