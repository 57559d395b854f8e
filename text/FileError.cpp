/*
 * Builds the message in one place: the overload with an error number gets its reason from strerror
 * and calls the other.
 */
#include "text/FileError.h"

#include <cstring>

AnsiString FileError(const char* what, const AnsiString& fileName, int error)
{
    return FileError(what, fileName, std::strerror(error));
}

AnsiString FileError(const char* what, const AnsiString& fileName, const char* reason)
{
    return AnsiString(what) + " file \"" + fileName + "\": " + reason;
}
