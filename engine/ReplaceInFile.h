#pragma once

#include "engine/FileResult.h"
#include "engine/ReadRules.h"
#include "engine/RunObserver.h"
#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/Entries.h"
#include "files/ReadAhead.h"

#include <cstddef>

// Appended to a file's whole name to name its backup: page.htm -> page.htm.BAK.
inline const AnsiString BackupSuffix = ".BAK";

// The work of one file of a run, entry index of entries in directory: reads
// it (taking it from readAhead where that holds it), and where its text holds
// searchText writes its backup when makeBackups is set and its new content,
// in one stream each, to be handed on to take their names (see TSourceFile).
// - The file is read in pieces of bounded size: once to tell what it holds
//   (see TEncoding) and where the text first occurs, which is all a file
//   without the text costs; once more, where it holds it, while its backup
//   and its new content are written. Legacy text is read once more between.
// - Binary data is never written: the result tells it as left alone where
//   its bytes hold searchText.
// - The entry is read afresh before the file is opened, before its backup
//   and before its rewrite, each read told to observer as EntryRead.
// - Between the pieces of a file larger than one, observer is told how far
//   the read in hand is (FileProgress) and asked whether to stop: where it
//   says so, what the file began is dropped, the file and its backup's name
//   stay as they were, and the result says it was stopped.
// - Where observer gives a TTextWatch for the file (WatchText), it follows the
//   second read and the rewrite, and may refuse the file before anything of
//   it is handed on.
// Throws Exception (or std::bad_alloc) where the file fails.
TFileResult ReplaceInFile(const TDirectory& directory, const TEntries& entries, std::size_t index,
                          const AnsiString& searchText, const AnsiString& replaceText, bool makeBackups,
                          const TReadRules& rules, TReadAhead& readAhead, TRunObserver& observer);

// Whether a run over searchText under rules has nothing to do with a file
// whose whole content is bytes: as TReadAhead asks on its helpers' threads.
bool NothingToDo(std::string_view bytes, const AnsiString& searchText, const TReadRules& rules);
