#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <string_view>

// The line breaks of a text as the line list sees them: CR LF is one break,
// and a lone CR or a lone LF is one too, which the joined form writes CR LF.
// Shared by TStringList, which joins a whole text, and TLineBreakJoiner,
// which joins one given in pieces.

// How many line breaks of [begin, end) are a lone CR or a lone LF, each of
// which the joined form turns into CR LF; a CR at end counts as lone. 0 for
// text already in that form, found in one pass at memory speed.
std::size_t LoneBreaks(const char* begin, const char* end);

// Whether [begin, end) holds a lone CR or a lone LF (a CR at end counts),
// found at the first.
bool HasLoneBreak(const char* begin, const char* end);

// The first CR or LF in [p, end), or end.
const char* NextBreak(const char* p, const char* end);

// Whether text ends with a CR or an LF.
bool EndsWithBreak(std::string_view text);

// Writes text to out with every line break as CR LF, a CR at its end too,
// and nothing after its last line; tells how many bytes it wrote. out must
// have room for 2 * text.size() + 16 bytes.
std::size_t WriteCrLf(std::string_view text, char* out);

// The same appended to out.
void AppendCrLf(std::string_view text, AnsiString& out);

// text with every line break as CR LF and a CR LF after the last line, given
// how many of its breaks are lone (LoneBreaks), which sizes the result.
AnsiString Rebuilt(std::string_view text, std::size_t loneBreaks);

// How many LFs [begin, end) holds, counted at memory speed.
std::size_t LfCount(const char* begin, const char* end);

// Whether text holds a CR or an LF.
bool HasBreak(std::string_view text);

// text with each of its line breaks (CR LF, a lone CR, a lone LF) written as
// lineBreak, everything else as it is.
AnsiString WithBreaks(std::string_view text, std::string_view lineBreak);
