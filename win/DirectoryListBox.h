#pragma once

#include "platform/AnsiString.h"

#include <functional>
#include <vector>

#include <windows.h>

class TFileListBox;

// The directory list on an owner-drawn Win32 list box: the chosen directory's
// drive root and ancestors, the directory itself, then its subdirectories
// (hidden ones left out), each with a folder picture and indented by its
// depth. Double-click or Enter on a row chooses that directory, which the
// linked file list then shows. Paths are absolute, with a drive letter.
class TDirectoryListBox {
public:
    // Shows the list in list, a list box drawn by its owner (who hands on
    // WM_DRAWITEM to Draw), rows itemHeight pixels high.
    TDirectoryListBox(HWND list, int itemHeight);
    ~TDirectoryListBox();
    TDirectoryListBox(const TDirectoryListBox&) = delete;
    TDirectoryListBox& operator=(const TDirectoryListBox&) = delete;

    // The list box.
    HWND Handle() const;

    // The chosen directory.
    const AnsiString& Directory() const;
    // Chooses directory (made absolute and normalised) and shows it in the
    // linked file list. An unreadable directory shows no subdirectories. One
    // that cannot be entered (gone, not a directory, no permission) is not
    // chosen: its nearest parent that can be entered is, if any, and then an
    // Exception naming the directory and the reason is thrown.
    void SetDirectory(const AnsiString& directory);

    // Checks that the chosen directory can still be entered; when it cannot,
    // moves to its nearest parent that can and throws as SetDirectory does.
    void CheckDirectory();

    // The file list that shows the chosen directory's files, or none.
    void SetFileList(TFileListBox* fileList);

    // Called after each change of directory, with the new one.
    void SetOnChange(std::function<void(const AnsiString&)> onChange);

    // Chooses the directory of the selected row (double-click, Enter).
    void OpenSelected();

    // Paints one row, as asked by WM_DRAWITEM.
    void Draw(const DRAWITEMSTRUCT& item) const;

private:
    struct TRow {
        AnsiString Path;
        std::wstring Text;
        int Depth;
        bool Open;
    };

    void Choose(const AnsiString& directory);
    void Fill();

    HWND FList;
    int FItemHeight;
    HICON FClosedFolder = nullptr;
    HICON FOpenFolder = nullptr;
    AnsiString FDirectory;
    std::vector<TRow> FRows;
    TFileListBox* FFileList = nullptr;
    std::function<void(const AnsiString&)> FOnChange;
};
