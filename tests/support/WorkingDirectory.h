#pragma once

#include "text/AnsiString.h"
#include "files/Entries.h"

#include <vector>

// The process's current directory, or "" when it cannot be told.
AnsiString WorkingDirectory();

// The one fixture for tests that change the process's current directory
// (directly, or through the lists, which follow it): it records the current
// directory when made and makes it current again when destroyed, so that each
// test starts where the last began. A failure either way fails the test.
class TWorkingDirectoryGuard {
public:
    // Records the current directory.
    TWorkingDirectoryGuard();
    // Makes the recorded directory current again.
    ~TWorkingDirectoryGuard();
    TWorkingDirectoryGuard(const TWorkingDirectoryGuard&) = delete;
    TWorkingDirectoryGuard& operator=(const TWorkingDirectoryGuard&) = delete;

    // Makes path the current directory; false when it cannot be entered.
    bool Enter(const AnsiString& path) const;

private:
    AnsiString FOld;
};

// The names that entries hold now, in order.
std::vector<AnsiString> Names(const TEntries& entries);
