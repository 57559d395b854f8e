#pragma once

#include "text/AnsiString.h"

#include <cstddef>

// What became of one file of a run, as ReplaceInFiles tells its observer.
struct TFileResult {
    enum class TOutcome {
        // Read, without the search text: not written.
        NoMatch,
        // Rewritten (in a dry run: would be).
        Changed,
        // An error was reported for it.
        Failed,
        // Held the search text, but holds binary data too: left alone.
        Binary,
        // In hand when the run was asked to stop: left as it was.
        Stopped,
        // A name this run wrote itself, a backup of an earlier file (backupOf):
        // left as written.
        OwnBackup,
    };
    TOutcome outcome = TOutcome::NoMatch;
    // For a changed file: the replacements made,
    unsigned replacements = 0;
    // whether MaxReplacePasses stopped them with an occurrence left,
    bool capReached = false;
    // whether the file had line ends other than CR LF, or none at its end,
    bool lineEndsChange = false;
    // whether its backup replaced something that held the backup's name,
    bool replacesBackup = false;
    // and the encoding it was read in, as TEncoding::Name gives it (empty for
    // bytes).
    AnsiString encoding;
    // For a backup of this run: the entry it backs up.
    AnsiString backupOf;
};
