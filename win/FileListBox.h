#pragma once

#include "commands/FileList.h"

#include <windows.h>

// The file list on a Win32 list box (see TFileList).
class TFileListBox : public TFileList {
public:
    // Shows the list in list, a list box, with the mask "*.*" and rows
    // itemHeight pixels high.
    TFileListBox(HWND list, int itemHeight);

    // The list box.
    HWND Handle() const;

    // Repaints the list at once, without waiting for the message loop.
    void Refresh() override;

private:
    bool EnterDirectory(const AnsiString& directory) override;
    void ShowItems(const std::vector<AnsiString>& names) override;

    HWND FList;
};
