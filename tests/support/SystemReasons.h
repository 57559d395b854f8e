#pragma once

#include "text/AnsiString.h"

// The system's words for the failures that tests provoke, as our messages
// quote them: strerror's on Linux; FormatMessage's on Windows, asked of the
// system itself, since wine words them otherwise than Windows does.
#if defined(_WIN32)
#include "files/win32/SystemReason.h"

#include <windows.h>

inline const AnsiString MissingFileReason = SystemReason(ERROR_FILE_NOT_FOUND);
inline const AnsiString MissingPathReason = SystemReason(ERROR_PATH_NOT_FOUND);
inline const AnsiString AccessDeniedReason = SystemReason(ERROR_ACCESS_DENIED);
// A file held open is told as such, not in the system's words.
inline const AnsiString InUseReason = "another program has it open";
#else
inline const AnsiString MissingFileReason = "No such file or directory";
inline const AnsiString MissingPathReason = "No such file or directory";
inline const AnsiString AccessDeniedReason = "Permission denied";
#endif
