#include "win/FileListBox.h"

#include "platform/Exception.h"
#include "platform/ListFiles.h"
#include "win/WideText.h"

TFileListBox::TFileListBox(HWND list, int itemHeight) : FList(list)
{
    ::SendMessageW(FList, LB_SETITEMHEIGHT, 0, itemHeight);
}

HWND TFileListBox::Handle() const { return FList; }

const AnsiString& TFileListBox::Directory() const { return FDirectory; }

void TFileListBox::SetDirectory(const AnsiString& directory)
{
    FDirectory = directory;
    ReadDirectory();
}

const AnsiString& TFileListBox::Mask() const { return FMask; }

void TFileListBox::SetMask(const AnsiString& mask)
{
    FMask = mask;
    ReadDirectory();
}

const TEntries& TFileListBox::Items() const { return FItems; }

void TFileListBox::Refresh() { ::RedrawWindow(FList, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void TFileListBox::ReadDirectory()
{
    FItems.Names().clear();
    ::SendMessageW(FList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FList, LB_RESETCONTENT, 0, 0);
    // The names are opened relative to the current directory; when this one
    // cannot be entered, listing it anyway would offer names that open files
    // of another directory.
    if (!FDirectory.empty() && ::SetCurrentDirectoryW(Widen(FDirectory).c_str())) {
        try {
            FItems.Names() = ListFiles(FDirectory, FMask);
        } catch (const Exception&) {
            FItems.Names().clear();
        }
    }
    ::SendMessageW(FList, LB_INITSTORAGE, FItems.Names().size(), FItems.Names().size() * 32);
    for (const AnsiString& name : FItems.Names())
        ::SendMessageW(FList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
    ::SendMessageW(FList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FList, nullptr, TRUE);
}
