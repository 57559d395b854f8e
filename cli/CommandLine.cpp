/*
 * Takes the arguments in and puts text out as UTF-8, going through the system's UTF-16 calls on
 * Windows and leaving the bytes as they are elsewhere.
 */
#include "CommandLine.h"

#include <cstdio>
#if defined(_WIN32)
#include "text/win32/Utf16.h"

#include <windows.h>

#include <shellapi.h>
#endif

std::vector<AnsiString> CommandLine(int argc, char** argv)
{
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<AnsiString> arguments;
    for (int i = 0; wide && i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
#else
    return std::vector<AnsiString>(argv, argv + argc);
#endif
}

void WriteText(std::FILE* stream, std::string_view text)
{
#if defined(_WIN32)
    const HANDLE console = ::GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode;
    std::wstring wide;
    // GetConsoleMode fails where the stream is redirected; then, or where text does not convert,
    // the bytes are written below instead.
    if (::GetConsoleMode(console, &mode) && ToUtf16(text, wide)) {
        // Text still buffered must come out before what bypasses the buffer.
        std::fflush(stream);
        DWORD written;
        ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
