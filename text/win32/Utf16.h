#pragma once

#include "text/AnsiString.h"

#include <string>
#include <string_view>

// The conversions between our names (UTF-8 bytes) and the system's (UTF-16).
// A name that Windows holds with a lone surrogate, which no UTF-8 can carry,
// comes out with that surrogate encoded like any other character (as WTF-8
// does) and goes back unchanged, so that every listed name can be opened.

// text as UTF-16; false when text is not UTF-8 (or WTF-8 from ToUtf8).
bool ToUtf16(std::string_view text, std::wstring& wide);

// wide as UTF-8, lone surrogates encoded as three bytes each.
AnsiString ToUtf8(std::wstring_view wide);
