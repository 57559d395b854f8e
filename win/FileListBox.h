#pragma once

#include "commands/FileList.h"

#include <windows.h>

// The file list on a Win32 list box (see TFileList) that holds no strings:
// made with LBS_OWNERDRAWFIXED | LBS_NODATA, it knows only how many rows it
// has, and each row is drawn from its name when it shows, so a list of a
// million names costs the names alone.
class TFileListBox : public TFileList {
public:
    // Shows the list in list, a list box of that style, with the mask "*.*"
    // and rows itemHeight pixels high.
    TFileListBox(HWND list, int itemHeight);
    // Stops a listing under way.
    ~TFileListBox() override;

    // The list box.
    HWND Handle() const;

    // Repaints the list at once, without waiting for the message loop.
    void Refresh() override;

    // Draws one row, for the owner's WM_DRAWITEM.
    void Draw(const DRAWITEMSTRUCT& item) const;

private:
    bool EnterDirectory(const AnsiString& directory) override;
    void WakeUp() override;
    void ClearNames() override;
    void MergeNames(TNameList&& sorted) override;
    // Selects the next row after the focused one whose name starts with
    // typed, as a list box of strings does.
    void Select(wchar_t typed);
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);

    HWND FList;
};
