/*
 * Reads and sets the current directory, which the whole process shares, and builds the guard on
 * these two steps. A path that could not be read is empty, which the guard's constructor reports
 * at once.
 */
#include "WorkingDirectory.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "text/win32/Utf16.h"

#include <windows.h>
#else
#include <unistd.h>
#endif

AnsiString WorkingDirectory()
{
#if defined(_WIN32)
    wchar_t buffer[32768];
    const DWORD length = ::GetCurrentDirectoryW(32768, buffer);
    // When the buffer is too small, the call returns the size needed, so a length outside the
    // range means failure.
    return length > 0 && length < 32768 ? ToUtf8(std::wstring_view(buffer, length)) : AnsiString();
#else
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? AnsiString(buffer) : AnsiString();
#endif
}

namespace {

bool ChangeDirectory(const AnsiString& path)
{
#if defined(_WIN32)
    std::wstring wide;
    // A path that cannot be converted counts as one that cannot be entered.
    return ToUtf16(path, wide) && ::SetCurrentDirectoryW(wide.c_str());
#else
    return ::chdir(path.c_str()) == 0;
#endif
}

} // namespace

std::vector<AnsiString> Names(const TEntries& entries)
{
    std::vector<AnsiString> names;
    for (std::size_t i = 0; i < entries.Count(); ++i) names.push_back(entries.Strings(i));
    return names;
}

TWorkingDirectoryGuard::TWorkingDirectoryGuard() : FOld(WorkingDirectory())
{
    EXPECT_FALSE(FOld.empty()) << "the current directory cannot be told";
}

TWorkingDirectoryGuard::~TWorkingDirectoryGuard() { EXPECT_TRUE(ChangeDirectory(FOld)) << FOld; }

bool TWorkingDirectoryGuard::Enter(const AnsiString& path) const { return ChangeDirectory(path); }
