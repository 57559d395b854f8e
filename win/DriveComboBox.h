#pragma once

#include "platform/AnsiString.h"

#include <string>
#include <vector>

#include <windows.h>

class TDirectoryListBox;

// The drive list on a Win32 drop-down list: the machine's drive letters. Each
// drive remembers the directory last chosen on it, at first the system's
// current directory of that drive; choosing a drive moves the linked
// directory list there.
class TDriveComboBox {
public:
    // Lists the drives in combo, a drop-down list, the one of the current
    // directory selected.
    explicit TDriveComboBox(HWND combo);

    // The combo box.
    HWND Handle() const;

    // The selected drive's letter, upper case; 0 when none is.
    char Drive() const;
    // Selects the drive of that letter (either case), if there is one, and
    // moves the linked directory list to its directory.
    void SetDrive(char letter);

    // The directory list that shows the selected drive's directories, or
    // none; its changes of directory select the drive that holds the new one.
    void SetDirList(TDirectoryListBox* dirList);

    // The user has chosen the selected entry: the directory list follows. A
    // drive that cannot be entered leaves the list and the selection where
    // they were, and throws as TDirectoryListBox::SetDirectory does.
    void Chosen();

    // The upper-case letters of the drives in driveStrings, as
    // GetLogicalDriveStringsW gives them ("C:\\\0D:\\\0\0").
    static std::vector<char> Letters(const std::wstring& driveStrings);

private:
    struct TDrive {
        char Letter;
        AnsiString Directory;
    };

    void Choose(std::size_t index);
    void DirectoryChanged(const AnsiString& directory);
    void Select(char letter);

    HWND FCombo;
    std::vector<TDrive> FDrives;
    TDirectoryListBox* FDirList = nullptr;
};
