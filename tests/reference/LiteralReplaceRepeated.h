#pragma once

#include "engine/ReplaceRepeated.h"
#include "text/SysUtils.h"

// The pass algorithm exactly as described: replace the leftmost occurrence,
// stop after MaxReplacePasses passes or when none is left, search from the
// start every time. Slow, and the yardstick for ReplaceRepeated in the tests
// and the benchmarks.
inline AnsiString LiteralReplaceRepeated(AnsiString text, const AnsiString& oldPattern, const AnsiString& newPattern)
{
    unsigned passes = 0;
    for (;;) {
        ++passes;
        text = StringReplace(text, oldPattern, newPattern, TReplaceFlags{});
        if (passes == MaxReplacePasses) break;
        if (!(AnsiPos(oldPattern, text) > 0)) break;
    }
    return text;
}
