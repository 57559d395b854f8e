#pragma once

#include "platform/AnsiString.h"

#include <cstdint>

// The most replacements that one call of ReplaceRepeated makes.
inline constexpr std::uint16_t MaxReplacePasses = 1000;

// text after replacing the leftmost occurrence of oldPattern by newPattern,
// again and again, each time searching the whole text anew, until none is left
// or MaxReplacePasses replacements have been made. Text that a replacement
// produces or completes can match again. An empty oldPattern occurs nowhere.
AnsiString ReplaceRepeated(AnsiString text, AnsiString oldPattern, AnsiString newPattern);
