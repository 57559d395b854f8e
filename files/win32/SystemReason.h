#pragma once

#include "text/AnsiString.h"

// The system's own text for a Win32 error code, in UTF-8, without the line
// break and the full stop that end it, so that it reads in our messages as
// the reasons do on Linux: Cannot open file "page.htm": Access is denied.
AnsiString SystemReason(unsigned long error);

// FileError with the system's text for a Win32 error code; a sharing
// violation is told as "another program has it open".
AnsiString Win32FileError(const char* what, const AnsiString& fileName, unsigned long error);
