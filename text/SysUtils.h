#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <string_view>

// The flags of StringReplace. Only the empty set exists: the first occurrence
// is replaced, case-sensitively.
struct TReplaceFlags {};

// The 1-based position of the leftmost occurrence of substr in s, or 0 when
// there is none. An empty substr occurs nowhere; no match starts inside a
// multi-byte character.
std::size_t AnsiPos(std::string_view substr, std::string_view s);

// s with its leftmost occurrence of oldPattern (as AnsiPos finds it) replaced
// by newPattern; s unchanged when there is none.
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags);

// The 0-based offset of the leftmost occurrence of pattern in text at or after
// from, or npos. The same rules as AnsiPos.
std::size_t AnsiFind(std::string_view text, std::string_view pattern, std::size_t from);

// True when a match must not start at a byte c whose three predecessors are
// prev1 (nearest), prev2 and prev3 (0 where the text has none): c is a trailing
// byte of a UTF-8 character that began before it.
bool IsInsideCharacter(unsigned char prev1, unsigned char prev2, unsigned char prev3, unsigned char c);

// True when c is a UTF-8 continuation byte, the only kind of byte that
// IsInsideCharacter can reject.
constexpr bool IsTrailByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Gives text room for capacity bytes in all, for a text about to be filled to
// about that size. A large buffer is asked to be backed by large pages: filling
// it then takes a few hundred page faults instead of one per 4 KiB.
void ReserveForFill(AnsiString& text, std::size_t capacity);

// Asks for the size bytes at buffer, about to be filled, to be backed by large
// pages where the buffer is large (see ReserveForFill).
void AdviseLargePages(char* buffer, std::size_t size);
