#pragma once

#include "text/AnsiString.h"
#include <cstdint>

// One file of a preview as the dry run found it, and what Replace made of it.
struct TPreviewFile {
    enum class TKind {
        // The run would change it: it has a tick box.
        Changes,
        // The run would fail on it; notes say why.
        Fails,
        // It holds the search text and binary data: a run leaves it alone.
        Binary,
    };
    enum class TOutcome { None, Changed, Failed, Stopped, LeftAlone, LeftOut, NotStarted };

    AnsiString name;
    TKind kind = TKind::Changes;
    unsigned replacements = 0;
    // What else would change ("UTF-16 LE, overwrites a.htm.BAK"), or why it
    // would fail.
    AnsiString notes;
    bool ticked = false;
    // The hash of the bytes the dry run read (see TContentHash).
    std::uint64_t digest = 0;
    TOutcome outcome = TOutcome::None;
    // What Replace did with it, in words ("changed", "failed: ...").
    AnsiString outcomeText;
};
