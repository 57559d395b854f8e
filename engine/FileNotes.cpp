/*
 * Turns the flags of a result into one line of notes, in a fixed order and without looking at the
 * outcome, so choosing which files get notes is up to the caller.
 */
#include "engine/FileNotes.h"

#include "engine/ReplaceRepeated.h"

#include <string>

AnsiString FileNotes(const TFileResult& result, const AnsiString& backupName)
{
    AnsiString notes;
    auto add = [&notes](const AnsiString& note) { notes += (notes.empty() ? "" : ", ") + note; };
    if (result.capReached) add("cap of " + std::to_string(MaxReplacePasses) + " reached");
    if (result.lineEndsChange) add("line ends become CR LF");
    if (result.replacesBackup) add("overwrites " + backupName);
    return notes;
}
