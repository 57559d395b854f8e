#pragma once

#include "platform/AnsiString.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The most replacements that one call of ReplaceRepeated makes.
inline constexpr std::uint16_t MaxReplacePasses = 1000;

// text after replacing the leftmost occurrence of oldPattern by newPattern,
// again and again, each time searching the whole text anew, until none is left
// or MaxReplacePasses replacements have been made. Text that a replacement
// produces or completes can match again. An empty oldPattern occurs nowhere.
AnsiString ReplaceRepeated(AnsiString text, AnsiString oldPattern, AnsiString newPattern);

// ReplaceRepeated(text, oldPattern, newPattern) where oldPattern occurs in
// text, built in one pass over text, which stays the caller's; std::nullopt,
// after one search and without a copy, where it does not occur.
std::optional<AnsiString> ReplaceRepeatedIfFound(std::string_view text, std::string_view oldPattern,
                                                 std::string_view newPattern);

// True when replacing oldPattern by newPattern keeps every line break of a
// text CR LF (see TStringList::BreaksAreCrLf), however often it is done: the
// replacement's own breaks are CR LF, and no occurrence can start at the LF or
// end at the CR of a CR LF, which would leave the other half alone.
bool KeepsLineBreaks(std::string_view oldPattern, std::string_view newPattern);
