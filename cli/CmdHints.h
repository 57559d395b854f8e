#pragma once

#include "text/AnsiString.h"

// What a user of cmd is told where cmd's rules may have made of the
// arguments something other than was meant. Empty on other systems, and
// where there is nothing to tell.

// For arguments that do not add up: cmd hands on "C:\site\" "D:\notes" as
// one argument, the backslash having escaped the closing quote. The hint on
// the first of the count arguments that holds a quote.
AnsiString QuoteHint(char** arguments, int count);

// For a dry run: the note on a text (which: "search" or "replacement") whose
// escapes, as typed, made a line break, which a path such as C:\notes holds.
AnsiString LineBreakNote(const char* which, const char* typed);
