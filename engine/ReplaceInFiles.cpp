#include "engine/ReplaceInFiles.h"

#include "engine/ReplaceRepeated.h"
#include "platform/SysUtils.h"

#include <new>
#include <utility>

namespace {

void ReplaceInFile(const TEntries& entries, std::size_t i, const AnsiString& searchText,
                   const AnsiString& replaceText, bool makeBackups, TStringList& workingList)
{
    workingList.Clear();
    workingList.LoadFromFile(entries.Strings(i));
    if (AnsiPos(searchText, workingList.Text()) == 0) return;
    // The backup holds the file's content, so it takes the file's permissions.
    if (makeBackups) workingList.SaveToFile(entries.Strings(i) + BackupSuffix, entries.Strings(i));
    // The list's text is replaced below anyway: moving it out spares a copy
    // and keeps a large file from being held three times while its result is built.
    AnsiString text = workingList.TakeText();
    workingList.SetText(ReplaceRepeated(std::move(text), searchText, replaceText));
    workingList.SaveToFile(entries.Strings(i));
}

} // namespace

void ReplaceInFiles(const TEntries& entries, const AnsiString& searchText, const AnsiString& replaceText,
                    bool makeBackups, TStringList& workingList, const TErrorReporter& reportError)
{
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        try {
            ReplaceInFile(entries, i, searchText, replaceText, makeBackups, workingList);
        } catch (const Exception& error) {
            reportError(error);
        } catch (const std::bad_alloc&) {
            workingList.Clear();
            reportError(Exception("Not enough memory to process file \"" + entries.Strings(i) + "\""));
        }
    }
}
