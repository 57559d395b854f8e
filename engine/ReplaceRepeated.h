#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// The most replacements that one call of ReplaceRepeated makes.
inline constexpr std::uint16_t MaxReplacePasses = 1000;

// text after replacing the leftmost occurrence of oldPattern by newPattern,
// again and again, each time searching the whole text anew, until none is left
// or MaxReplacePasses replacements have been made. Text that a replacement
// produces or completes can match again. An empty oldPattern occurs nowhere.
AnsiString ReplaceRepeated(AnsiString text, AnsiString oldPattern, AnsiString newPattern);

// How many replacements a call made, and whether MaxReplacePasses stopped it
// while the text still held an occurrence.
struct TReplaceCount {
    unsigned made = 0;
    bool capReached = false;
};

// ReplaceRepeated(text, oldPattern, newPattern) where oldPattern occurs in
// text, built in one pass over text, which stays the caller's; std::nullopt,
// after one search and without a copy, where it does not occur. count, when
// given, gets what was done.
std::optional<AnsiString> ReplaceRepeatedIfFound(std::string_view text, std::string_view oldPattern,
                                                 std::string_view newPattern, TReplaceCount* count = nullptr);

// Given each piece of a result, in order, as soon as no later pass can change
// it; the pieces joined are the whole result. A piece is valid during the call
// only: it may be a view of the text itself.
using TResultSink = std::function<void(std::string_view)>;

// ReplaceRepeatedIfFound, with the result given to sink in pieces while it is
// made instead of built whole: what the text holds unchanged goes as views of
// it, so the result costs little memory beyond the text. Tells whether
// oldPattern occurs; where it does not, nothing is given.
bool ReplaceRepeatedInto(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                         const TResultSink& sink, TReplaceCount* count = nullptr);

// True when replacing oldPattern by newPattern keeps every line break of a
// text CR LF (see TStringList::BreaksAreCrLf), however often it is done: the
// replacement's own breaks are CR LF, and no occurrence can start at the LF or
// end at the CR of a CR LF, which would leave the other half alone.
bool KeepsLineBreaks(std::string_view oldPattern, std::string_view newPattern);
