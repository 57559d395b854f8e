#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <vector>

class TDirectoryList;

// The drive list, whatever the toolkit that shows it: drives by letter, each
// remembering the directory last chosen on it; choosing a drive moves the
// linked directory list there, and the directory list's changes select the
// drive that holds the new directory. Each toolkit lists its system's
// drives, says which holds a directory, and shows the selection.
class TDriveList {
public:
    virtual ~TDriveList() = default;
    TDriveList(const TDriveList&) = delete;
    TDriveList& operator=(const TDriveList&) = delete;

    // The selected drive's letter, upper case; 0 when none is, or for a drive
    // beyond "Z".
    char Drive() const;
    // Selects the drive of that letter (either case), if there is one, and
    // moves the linked directory list to its directory.
    void SetDrive(char letter);

    // The directory list that shows the selected drive's directories, or none.
    void SetDirList(TDirectoryList* dirList);

    // The user has chosen the selected drive: the directory list follows. A
    // drive that cannot be entered leaves the selection on the drive that
    // holds the directory list's directory, and throws as
    // TDirectoryList::SetDirectory does.
    void Chosen();

protected:
    // An empty list; each drive is added in the order of the rows.
    TDriveList() = default;

    // Adds a drive of that letter (0 for none) whose directory is at first directory.
    void AddDrive(char letter, const AnsiString& directory);
    // The drives' letters, in the order of the rows.
    std::vector<char> DriveLetters() const;

    // The linked directory list, or null.
    TDirectoryList* DirList() const;

    // The row selected; the count of drives or more when none is.
    virtual std::size_t Selected() const = 0;
    // The row of the drive that holds directory, a full path; the count of
    // drives when none does.
    virtual std::size_t Holder(const AnsiString& directory) const = 0;

private:
    // Selects the row at index, without choosing it.
    virtual void Select(std::size_t index) = 0;

    void Choose(std::size_t index);
    void DirectoryChanged(const AnsiString& directory);

    struct TDrive {
        char Letter;
        AnsiString Directory;
    };
    std::vector<TDrive> FDrives;
    TDirectoryList* FDirList = nullptr;
};
