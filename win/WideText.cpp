/*
 * Converts text between the program's UTF-8 and the system's UTF-16, and reads window texts and
 * the current directory through calls that report a length first.
 */
#include "win/WideText.h"

#include "text/win32/Utf16.h"

std::wstring Widen(const AnsiString& text)
{
    std::wstring wide;
    // The lenient system conversion below is used only where ToUtf16 refuses the text.
    if (ToUtf16(text, wide)) return wide;
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    wide.assign(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

AnsiString Narrow(const std::wstring& text) { return ToUtf8(text); }

AnsiString WindowText(HWND window)
{
    // One more than the length, for the terminator that GetWindowTextW writes; the resize then
    // drops it.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

std::wstring CurrentDirectory()
{
    // Asked for its length first: a long-path aware window may stand deeper
    // than MAX_PATH.
    std::wstring current(::GetCurrentDirectoryW(0, nullptr), L'\0');
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    // Success returns the length without the terminator, hence less than the size; a larger result
    // means the directory grew between the calls.
    if (length == 0 || length >= current.size()) return L"";
    current.resize(length);
    return current;
}
