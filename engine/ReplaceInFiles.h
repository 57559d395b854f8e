#pragma once

#include "platform/AnsiString.h"
#include "platform/Entries.h"
#include "platform/Exception.h"
#include "platform/StringList.h"

#include <functional>

// Appended to a file's whole name to name its backup: page.htm -> page.htm.BAK.
inline const AnsiString BackupSuffix = ".BAK";

// What a run calls with each file's error; the run goes on once it returns.
using TErrorReporter = std::function<void(const Exception&)>;

// For each entry that names a file holding searchText: writes its backup first
// when makeBackups is set, then rewrites the file with ReplaceRepeated applied
// to its text. A file without searchText is not written at all. workingList is
// used for every file in turn. An Exception on one file, or running out of
// memory on it, skips the rest of that file and goes to reportError; the run
// then goes on with the next entry. Count() is read before each file, so every
// entry of a list of any length is visited once.
void ReplaceInFiles(const TEntries& entries, const AnsiString& searchText, const AnsiString& replaceText,
                    bool makeBackups, TStringList& workingList, const TErrorReporter& reportError);
