#pragma once

#include "platform/AnsiString.h"
#include "platform/Entries.h"

#include <vector>

// The process's current directory, or "" when it cannot be told.
AnsiString WorkingDirectory();

// The names that entries hold now, in order.
std::vector<AnsiString> Names(const TEntries& entries);
