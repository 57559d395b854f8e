#include "WorkingDirectory.h"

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
