#pragma once

#include "platform/AnsiString.h"

#include <string>

#include <windows.h>

// The window's texts are UTF-8 bytes, as the file layer's names are: the
// boxes' texts are searched for in the files as typed, with no character
// lost to a narrower code page.

// text (UTF-8) as UTF-16 for the system; an invalid byte becomes U+FFFD.
std::wstring Widen(const AnsiString& text);

// text (UTF-16) as UTF-8; an unpaired surrogate becomes U+FFFD.
AnsiString Narrow(const std::wstring& text);

// The whole text of window (a box, a caption) as UTF-8.
AnsiString WindowText(HWND window);

// The system's reason for error (a GetLastError value), in the user's
// language, without the line break at its end.
AnsiString SystemReason(DWORD error);
