#pragma once

#include "engine/FileResult.h"
#include "text/AnsiString.h"

// What else a run changes about a changed file besides its replacements, as
// a dry run tells it: "cap of 1000 reached", "line ends become CR LF",
// "overwrites NAME.BAK" (backupName as the caller shows it), those that
// apply, joined with ", "; empty where none does.
AnsiString FileNotes(const TFileResult& result, const AnsiString& backupName);
