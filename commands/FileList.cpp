#include "commands/FileList.h"

#include "text/Exception.h"
#include "files/ListFiles.h"

const AnsiString& TFileList::Directory() const { return FDirectory; }

void TFileList::SetDirectory(const AnsiString& directory)
{
    FDirectory = directory;
    ReadDirectory();
}

const AnsiString& TFileList::Mask() const { return FMask; }

void TFileList::SetMask(const AnsiString& mask)
{
    FMask = mask;
    ReadDirectory();
}

const TEntries& TFileList::Items() const { return FItems; }

void TFileList::ReadDirectory()
{
    FItems.Names().clear();
    // The names are opened relative to the current directory; when this one
    // cannot be entered, listing it anyway would offer names that open files
    // of another directory.
    if (!FDirectory.empty() && EnterDirectory(FDirectory)) {
        try {
            FItems.Names() = ListFiles(FDirectory, FMask);
        } catch (const Exception&) {
            FItems.Names().clear();
        }
    }
    ShowItems(FItems.Names());
}
