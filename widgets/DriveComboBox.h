#pragma once

#include "platform/AnsiString.h"

#include <QComboBox>

#include <vector>

class TDirectoryListBox;

// The drive list: the mounted file systems that a user browses, by mount
// point. The one holding the working directory at creation is drive "C",
// whose current directory is that working directory; the others are "D",
// "E" and on in the list's order. Each drive remembers the directory last
// chosen on it; choosing a drive moves the linked directory list there.
class TDriveComboBox : public QComboBox {
public:
    // Lists the drives from the system's mount table, drive "C" selected.
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // The selected drive's letter (0 for one beyond "Z").
    char Drive() const;
    // Selects the drive of that letter, if there is one, and moves the linked
    // directory list to its current directory.
    void SetDrive(char letter);

    // The directory list that shows the selected drive's directories, or
    // none; its changes of directory select the drive that holds the new one.
    void SetDirList(TDirectoryListBox* dirList);

    // The system's mount table, /proc/self/mounts, as it reads now; empty when
    // it cannot be read.
    static AnsiString MountTable();

    // The mount points listed in mountsTable (in the format of
    // /proc/self/mounts) that a user browses: directories outside /proc, /sys
    // and /dev on file systems that hold files, each once, sorted.
    static std::vector<AnsiString> MountPoints(const AnsiString& mountsTable);

private:
    struct TDrive {
        AnsiString MountPoint;
        char Letter;
        AnsiString Directory;
    };

    void Choose(int index);
    void DirectoryChanged(const AnsiString& directory);

    std::vector<TDrive> FDrives;
    TDirectoryListBox* FDirList = nullptr;
};
