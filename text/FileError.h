#pragma once

#include "text/AnsiString.h"

// The message of a failed file operation: what was tried, the file's name in
// quotes and the reason, as in: Cannot write file "page.htm": No space left on device.
AnsiString FileError(const char* what, const AnsiString& fileName, int error);

// The same with a reason of our own.
AnsiString FileError(const char* what, const AnsiString& fileName, const char* reason);
