#pragma once

#include "text/AnsiString.h"

#include <vector>

// The names that --files-from=FILE gives: the lines of FILE ("-": standard
// input), a CR before a line's LF taken off, or with nul the pieces between
// NUL bytes, taken as they are; empty ones are left out. Throws Exception
// naming FILE and the reason where it cannot be read.
std::vector<AnsiString> ReadNames(const AnsiString& file, bool nul);

// The names of listed, in their order, that names holds; each of names that
// listed does not hold goes to missing, once, in the order of names.
std::vector<AnsiString> Restricted(const std::vector<AnsiString>& listed, const std::vector<AnsiString>& names,
                                   std::vector<AnsiString>& missing);
