#include "WorkingDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

AnsiString WorkingDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? AnsiString(buffer) : AnsiString();
}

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

TWorkingDirectoryGuard::~TWorkingDirectoryGuard() { EXPECT_EQ(::chdir(FOld.c_str()), 0) << FOld; }

bool TWorkingDirectoryGuard::Enter(const AnsiString& path) const { return ::chdir(path.c_str()) == 0; }
