#pragma once

#include "engine/ReadRules.h"
#include "engine/ReplaceInFile.h"
#include "engine/RunObserver.h"
#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/Entries.h"
#include "text/Exception.h"
#include "text/StringList.h"

#include <functional>

// What a run calls with each file's error; the run goes on once it returns.
using TErrorReporter = std::function<void(const Exception&)>;

// The run's contract. For each entry that names a file of directory holding
// searchText: writes its backup first when makeBackups is set, then rewrites
// the file with ReplaceRepeated applied to its text. A file without
// searchText is not written at all.
// - Entries are bare names, opened relative to directory, never to the
//   process's current directory (see TSourceFile for which names are followed
//   and how a file is saved).
// - Count() is read before each file, and each entry is read afresh at every
//   step of its file (before opening, before the backup, before the rewrite),
//   so every entry of a list of any length is visited once.
// - observer, when given, is asked before each file whether to stop and told
//   when a file starts, each time its entry is read, and what became of the
//   file (see TRunObserver).
// - In a directory opened for a dry run (see TDirectory) the same steps make
//   the same checks and find the same results, and write nothing: a file
//   that a backup or a rewrite earlier in the run would have changed is read
//   as the run would have left it.
// - Each file's content is read as rules say (see TEncoding): binary data
//   (a NUL byte, a hole) is never written, and is told as left alone where
//   it holds searchText; UTF-16 and legacy text is matched as characters and
//   written back, its backup too, in its own encoding.
// workingList is used for every file in turn. An Exception on one file, or
// running out of memory on it, skips the rest of that file and goes to
// reportError; the run then goes on with the next entry. Files are saved
// while the run goes on (see TCommitQueue): a failure found when a save is
// flushed or takes its name is reported for its file the same way, in the order of the files. Before it returns,
// every file and backup it wrote and the directory's names are on the disk.
// Temporaries that killed runs of the same user left in the directory are
// removed first.
void ReplaceInFiles(const TDirectory& directory, const TEntries& entries, const AnsiString& searchText,
                    const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                    const TErrorReporter& reportError, TRunObserver* observer = nullptr, const TReadRules& rules = {});

// The same over the process's current directory, where the window's file list
// has put its directory. A directory that cannot be opened (removed meanwhile)
// is reported once, and no file is touched.
void ReplaceInFiles(const TEntries& entries, const AnsiString& searchText, const AnsiString& replaceText,
                    bool makeBackups, TStringList& workingList, const TErrorReporter& reportError,
                    TRunObserver* observer = nullptr, const TReadRules& rules = {});
