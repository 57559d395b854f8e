#include "engine/ReplaceInFiles.h"

#include "engine/ReplaceRepeated.h"
#include "platform/SourceFile.h"

#include <new>
#include <optional>
#include <utility>

namespace {

void ReplaceInFile(const TDirectory& directory, const TEntries& entries, std::size_t i,
                   const AnsiString& searchText, const AnsiString& replaceText, bool makeBackups,
                   TStringList& workingList)
{
    workingList.Clear();
    const TSourceFile file(directory, entries.Strings(i));
    workingList.SetText(file.ReadAll());
    // One pass finds the text and builds the result; a file without the text
    // costs that search and nothing more.
    std::optional<AnsiString> result = ReplaceRepeatedIfFound(workingList.View(), searchText, replaceText);
    if (!result) return;
    // The backup holds the file's content, so it takes the file's permissions.
    if (makeBackups) file.SaveCopy(entries.Strings(i) + BackupSuffix, workingList.View());
    if (KeepsLineBreaks(searchText, replaceText)) workingList.SetCrLfText(std::move(*result));
    else workingList.SetText(std::move(*result));
    file.Replace(entries.Strings(i), workingList.View());
}

} // namespace

void ReplaceInFiles(const TDirectory& directory, const TEntries& entries, const AnsiString& searchText,
                    const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                    const TErrorReporter& reportError)
{
    auto reportAll = [&reportError](const std::vector<Exception>& failures) {
        for (const Exception& failure : failures) reportError(failure);
    };
    directory.RemoveStaleTemporaries();
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        try {
            ReplaceInFile(directory, entries, i, searchText, replaceText, makeBackups, workingList);
        } catch (const Exception& error) {
            // The earlier files' failures come first, as the files did.
            reportAll(directory.Commit());
            reportError(error);
        } catch (const std::bad_alloc&) {
            workingList.Clear();
            reportAll(directory.Commit());
            reportError(Exception("Not enough memory to process file \"" + entries.Strings(i) + "\""));
        }
        reportAll(directory.TakeFailures());
    }
    reportAll(directory.Commit());
    try {
        directory.Flush();
    } catch (const Exception& error) {
        reportError(error);
    }
}

void ReplaceInFiles(const TEntries& entries, const AnsiString& searchText, const AnsiString& replaceText,
                    bool makeBackups, TStringList& workingList, const TErrorReporter& reportError)
{
    std::optional<TDirectory> directory;
    try {
        directory.emplace(".");
    } catch (const Exception& error) {
        reportError(error);
        return;
    }
    ReplaceInFiles(*directory, entries, searchText, replaceText, makeBackups, workingList, reportError);
}
