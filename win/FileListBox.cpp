/*
 * Puts the file list on a Win32 list box that it borrows and does not destroy. EnterDirectory
 * changes the current directory of the whole process, not just of this list.
 */
#include "win/FileListBox.h"

#include "win/WideText.h"

TFileListBox::TFileListBox(HWND list, int itemHeight) : FList(list)
{
    ::SendMessageW(FList, LB_SETITEMHEIGHT, 0, itemHeight);
}

HWND TFileListBox::Handle() const { return FList; }

void TFileListBox::Refresh() { ::RedrawWindow(FList, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

bool TFileListBox::EnterDirectory(const AnsiString& directory)
{
    return ::SetCurrentDirectoryW(Widen(directory).c_str());
}

// Replaces all rows with drawing switched off, so that the list does not flicker row by row.
void TFileListBox::ShowItems(const std::vector<AnsiString>& names)
{
    ::SendMessageW(FList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FList, LB_RESETCONTENT, 0, 0);
    ::SendMessageW(FList, LB_INITSTORAGE, names.size(), names.size() * 32);
    for (const AnsiString& name : names)
        ::SendMessageW(FList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
    ::SendMessageW(FList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FList, nullptr, TRUE);
}
