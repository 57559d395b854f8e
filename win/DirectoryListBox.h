#pragma once

#include "commands/DirectoryList.h"

#include <windows.h>

// The directory list on an owner-drawn Win32 list box (see TDirectoryList),
// over Windows paths: absolute, with a drive letter or a server's share as
// their root; each row with the shell's folder picture and indented by its
// depth.
class TDirectoryListBox : public TDirectoryList {
public:
    // Shows the list in list, a list box drawn by its owner (who hands on
    // WM_DRAWITEM to Draw), rows itemHeight pixels high.
    TDirectoryListBox(HWND list, int itemHeight);
    ~TDirectoryListBox() override;

    // The list box.
    HWND Handle() const;

    // Chooses the directory of the selected row (double-click, Enter).
    void OpenSelected();

    // Paints one row, as asked by WM_DRAWITEM.
    void Draw(const DRAWITEMSTRUCT& item) const;

private:
    AnsiString FullPath(const AnsiString& path) const override;
    std::size_t RootLength(const AnsiString& path) const override;
    unsigned long EnterError(const AnsiString& directory) const override;
    AnsiString Reason(unsigned long error) const override;
    void ShowRows() override;

    HWND FList;
    int FItemHeight;
    HICON FClosedFolder = nullptr;
    HICON FOpenFolder = nullptr;
};
