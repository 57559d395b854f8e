#include "files/win32/LongPath.h"

#include "text/win32/Utf16.h"

#include <windows.h>

bool LongPath(const AnsiString& path, std::wstring& whole)
{
    std::wstring wide;
    // An embedded NUL would cut the path short at c_str() and name something else.
    if (!ToUtf16(path, wide) || wide.empty() || wide.find(L'\0') != std::wstring::npos) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Taken as it stands: "/" or ".." inside it is not resolved.
    if (wide.starts_with(L"\\\\?\\")) {
        whole = wide;
        return true;
    }
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // The first call counts the terminator, the second does not: "C:\a" gives 5, then 4. A length
    // of size or more means the path outgrew the buffer between the calls.
    if (length == 0 || length >= size) return false;
    full.resize(length);
    // Device paths are tested first because they also start with two backslashes. "\\server\share"
    // becomes "\\?\UNC\server\share", and "C:\a" becomes "\\?\C:\a".
    if (full.starts_with(L"\\\\.\\")) whole = full;
    else if (full.starts_with(L"\\\\")) whole = L"\\\\?\\UNC\\" + full.substr(2);
    else whole = L"\\\\?\\" + full;
    return true;
}

bool FinalPath(void* handle, std::wstring& path)
{
    // The longest path there is: wine fails a shorter buffer rather than
    // saying the size it needs.
    std::wstring buffer(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= buffer.size()) return false;
    buffer.resize(length);
    path = std::move(buffer);
    return true;
}
