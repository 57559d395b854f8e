#pragma once

#include "text/AnsiString.h"

#include <string>

// path (UTF-8, relative to the current directory or whole, with / or \) as
// a whole path in the \\?\ form, which the system takes beyond MAX_PATH and
// does not read device names (CON, NUL...) in. A device path (\\.\) stays
// as it is. False when path is not UTF-8 or cannot be made whole; the
// system's error is then left for GetLastError.
bool LongPath(const AnsiString& path, std::wstring& whole);

// The final path of the file or directory open as handle (through every link
// on the way), in the \\?\ form. False when the system cannot tell it; its
// error is then left for GetLastError.
bool FinalPath(void* handle, std::wstring& path);
