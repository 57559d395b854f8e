#pragma once

#include "text/AnsiString.h"

#include <string>

#include <windows.h>

// The window's texts are UTF-8 bytes, as the file layer's names are: the
// boxes' texts are searched for in the files as typed, with no character
// lost to a narrower code page.

// text (UTF-8, or a name as the file layer lists it) as UTF-16 for the
// system, as the file layer converts names; what is not UTF-8 at all shows
// with U+FFFD for each invalid byte.
std::wstring Widen(const AnsiString& text);

// text (UTF-16) as UTF-8, as the file layer converts names.
AnsiString Narrow(const std::wstring& text);

// The whole text of window (a box, a caption) as UTF-8.
AnsiString WindowText(HWND window);

// The process's current directory, of any length; empty where it cannot be had.
std::wstring CurrentDirectory();
