#pragma once

#include "commands/DriveList.h"
#include "text/AnsiString.h"

#include <string>
#include <vector>

#include <windows.h>

// The drive list on a Win32 drop-down list (see TDriveList): the machine's
// drive letters, each drive at first at the system's current directory of
// that drive.
class TDriveComboBox : public TDriveList {
public:
    // Lists the drives in combo, a drop-down list, the one of the current
    // directory selected.
    explicit TDriveComboBox(HWND combo);

    // The combo box.
    HWND Handle() const;

    // Handles a notification (CBN_...) of the combo box: the arrow keys
    // choose a drive at once, the dropped-down list once it closes on
    // another drive than the directory list's.
    void Notified(UINT code);

    // The upper-case letters of the drives in driveStrings, as
    // GetLogicalDriveStringsW gives them ("C:\\\0D:\\\0\0").
    static std::vector<char> Letters(const std::wstring& driveStrings);

private:
    std::size_t Selected() const override;
    std::size_t Holder(const AnsiString& directory) const override;
    void Select(std::size_t index) override;

    HWND FCombo;
};
