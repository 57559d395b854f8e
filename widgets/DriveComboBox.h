#pragma once

#include "commands/DriveList.h"
#include "text/AnsiString.h"

#include <QComboBox>

#include <vector>

// The drive list on Qt (see TDriveList): the mounted file systems that a
// user browses, by mount point. The one holding the working directory at
// creation is drive "C", whose directory is at first that working directory;
// the others are "D", "E" and on in the list's order, each at first at its
// mount point.
class TDriveComboBox : public QComboBox, public TDriveList {
public:
    // Lists the drives from the system's mount table, drive "C" selected.
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // The system's mount table, /proc/self/mounts, as it reads now; empty when
    // it cannot be read.
    static AnsiString MountTable();

    // The mount points listed in mountsTable (in the format of
    // /proc/self/mounts) that a user browses: directories outside /proc, /sys
    // and /dev on file systems that hold files, each once, sorted.
    static std::vector<AnsiString> MountPoints(const AnsiString& mountsTable);

private:
    std::size_t Selected() const override;
    std::size_t Holder(const AnsiString& directory) const override;
    void Select(std::size_t index) override;

    std::vector<AnsiString> FMountPoints;
};
