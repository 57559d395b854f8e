/*
 * Holds one chosen directory and derives the rows from its path and its subdirectories.
 * SetDirectory tests a path with EnterError before Choose stores it, rebuilds the rows and then
 * tells the file list and the callback, so both hear of a directory whose rows are already in
 * place. OpenRow and CheckDirectory go the same way.
 */
#include "commands/DirectoryList.h"

#include "commands/FileList.h"
#include "text/Exception.h"
#include "files/ListFiles.h"

#include <utility>

TDirectoryList::TDirectoryList(char separator) : FSeparator(separator) {}

const AnsiString& TDirectoryList::Directory() const { return FDirectory; }

void TDirectoryList::SetDirectory(const AnsiString& directory)
{
    // A copy, since directory may be a row's own path, which Fill destroys.
    const AnsiString target = FullPath(directory);
    const unsigned long error = EnterError(target);
    if (error == 0) {
        Choose(target);
        return;
    }
    // Ends at the latest at a root, which is its own parent. The exception below keeps the
    // target's name and error, though a parent may by then be chosen and announced.
    AnsiString parent = target;
    while (!IsRoot(parent) && EnterError(parent) != 0) parent = Parent(parent);
    // A root may not be there either: a drive without a disk.
    if (EnterError(parent) == 0) Choose(parent);
    throw Exception("Cannot open directory \"" + target + "\": " + Reason(error));
}

void TDirectoryList::CheckDirectory()
{
    if (!FDirectory.empty() && EnterError(FDirectory) != 0) SetDirectory(FDirectory);
}

void TDirectoryList::SetFileList(TFileList* fileList)
{
    FFileList = fileList;
    if (FFileList && !FDirectory.empty()) FFileList->SetDirectory(FDirectory);
}

void TDirectoryList::SetOnChange(std::function<void(const AnsiString&)> onChange) { FOnChange = std::move(onChange); }

void TDirectoryList::OpenRow(std::size_t index)
{
    if (index < FRows.size()) SetDirectory(FRows[index].Path);
}

const std::vector<TDirectoryList::TRow>& TDirectoryList::Rows() const { return FRows; }

std::size_t TDirectoryList::CurrentRow() const { return FCurrentRow; }

void TDirectoryList::Fill()
{
    FRows.clear();
    FCurrentRow = 0;
    if (!FDirectory.empty()) {
        // The root, then one row per part of the path, then the subdirectories.
        const std::size_t root = RootLength(FDirectory);
        FRows.push_back({FDirectory.substr(0, root), FDirectory.substr(0, root), 0, true});
        int depth = 0;
        // With "/usr/lib" and a root of 1, end goes to 4 and gives "/usr" named "usr" at depth 1;
        // the loop's increment skips the separator, and end 8 gives "/usr/lib" named "lib" at
        // depth 2.
        for (std::size_t end = root; end < FDirectory.size(); ++end) {
            const std::size_t start = end;
            end = FDirectory.find(FSeparator, start);
            if (end == AnsiString::npos) end = FDirectory.size();
            FRows.push_back({FDirectory.substr(0, end), FDirectory.substr(start, end - start), ++depth, true});
        }
        FCurrentRow = FRows.size() - 1;
        const AnsiString prefix = IsRoot(FDirectory) ? FDirectory : FDirectory + FSeparator;
        try {
            for (const AnsiString& name : ListSubdirectories(FDirectory))
                FRows.push_back({prefix + name, name, depth + 1, false});
        } catch (const Exception&) {
            // An unreadable directory shows no subdirectories.
        }
    }
    ShowRows();
}

bool TDirectoryList::IsRoot(const AnsiString& path) const { return RootLength(path) >= path.size(); }

AnsiString TDirectoryList::Parent(const AnsiString& path) const
{
    const std::size_t root = RootLength(path);
    const std::size_t separator = path.rfind(FSeparator);
    // "/usr/lib" gives "/usr"; "/usr" has its separator inside the root, so the whole root "/" is
    // kept.
    return separator == AnsiString::npos || separator < root ? path.substr(0, root) : path.substr(0, separator);
}

void TDirectoryList::Choose(const AnsiString& directory)
{
    FDirectory = directory;
    Fill();
    if (FFileList) FFileList->SetDirectory(FDirectory);
    if (FOnChange) FOnChange(FDirectory);
}
