#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <string_view>

// The conversions of text between UTF-8, in which the program matches, and
// UTF-16, in which some files are written. Both directions are strict: what
// is not well-formed is refused, never guessed at.

// The length of the valid UTF-8 sequence at the start of text, with its code
// point in code; 0 when text does not start with one (a stray or cut
// sequence, an overlong form, a surrogate, or past U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t& code);

// The length of the UTF-8 sequence that lead starts: 2 to 4 for a lead byte,
// 1 for ASCII and for any byte that starts no sequence.
std::size_t Utf8Length(unsigned char lead);

// How many bytes at the end of text start a UTF-8 sequence that goes on past
// it (0 to 3): a lead byte and fewer continuation bytes than it announces.
// 0 where text ends between characters, or in what is no UTF-8 at all.
std::size_t CutUtf8Tail(std::string_view text);

// Appends code (below U+110000) to text in UTF-8. A surrogate is encoded like
// any other code point, as WTF-8 does.
void AppendUtf8(AnsiString& text, char32_t code);

// Whether text is valid UTF-8 throughout (ASCII is).
bool IsValidUtf8(std::string_view text);

// Whether bytes are well-formed UTF-16 units (big-endian when bigEndian is
// set, no byte order mark): an even length, and no surrogate without its
// other half. text, when given, gets them appended as UTF-8 (in part where
// they are not well-formed).
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, AnsiString* text);

// How many bytes at the end of bytes, UTF-16 units in the byte order asked
// for, may be completed by what follows them (0 to 3): an odd byte, a high
// surrogate, or both.
std::size_t CutUtf16Tail(std::string_view bytes, bool bigEndian);

// Appends text, which must be valid UTF-8, to bytes as UTF-16 units in the
// byte order asked for; false, with bytes holding part of it, where it is not.
bool Utf8ToUtf16(std::string_view text, bool bigEndian, AnsiString& bytes);
