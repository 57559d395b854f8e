/*
 * Widening tries ToUtf16 first and falls back to the system's lenient conversion when that refuses
 * the text.
 */
#include "win/WideText.h"

#include "text/win32/Utf16.h"

std::wstring Widen(const AnsiString& text)
{
    std::wstring wide;
    if (ToUtf16(text, wide)) return wide;
    const int size = static_cast<int>(text.size());
    // With flags 0 invalid bytes are replaced, not refused; this first call only measures.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    wide.assign(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

AnsiString Narrow(const std::wstring& text) { return ToUtf8(text); }

AnsiString WindowText(HWND window)
{
    // One place more for the terminating null: "abc" asks for 4, and the resize keeps 3.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}
