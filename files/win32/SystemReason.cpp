/*
 * Words Win32 error codes for messages: the system's UTF-16 text is trimmed and converted to
 * UTF-8, then handed to FileError with the file's name, except for a sharing violation, which gets
 * fixed words.
 */
#include "files/win32/SystemReason.h"

#include "text/FileError.h"
#include "text/win32/Utf16.h"

#include <string>
#include <windows.h>

AnsiString SystemReason(unsigned long error)
{
    wchar_t* text = nullptr;
    // Inserts are ignored because no arguments are passed to fill a placeholder such as %1 in the
    // text.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) return "System error " + std::to_string(error);
    std::wstring reason(text, length);
    ::LocalFree(text);
    // "Access is denied.\r\n" loses its last three characters here.
    while (!reason.empty() &&
           (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' ' || reason.back() == L'.'))
        reason.pop_back();
    return ToUtf8(reason);
}

AnsiString Win32FileError(const char* what, const AnsiString& fileName, unsigned long error)
{
    // The system's words say only that "the process" cannot have the file;
    // the user is better told who holds it.
    if (error == ERROR_SHARING_VIOLATION) return FileError(what, fileName, "another program has it open");
    return FileError(what, fileName, SystemReason(error).c_str());
}
