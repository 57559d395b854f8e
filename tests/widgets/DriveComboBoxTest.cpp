/*
 * Checks the drive list from two sides. MountPoints gets a mount table as text and picks the
 * directories to offer, so its rules can be tested with made-up devices. The last test links
 * drive, directory and file lists, where setting a drive sets the directory and through it the
 * working directory.
 */
#include "widgets/DriveComboBox.h"

#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The devices are invented but the directories are real, because a mount point that is a file or
// is missing must drop out. The table writes a space as \040, which has to be decoded before the
// directory can be found. "/" appears twice and is expected once.
TEST(DriveComboBox, MountPointsLeaveOutPseudoFileSystemsAndWhatIsNoDirectory)
{
    TemporaryDirectory dir;
    dir.Write("file", "x");
    ASSERT_EQ(::mkdir((dir / "with space").c_str(), 0755), 0);
    // One line of the table a line.
    // clang-format off
    const AnsiString table = "proc /proc proc rw 0 0\n"
                             "sysfs /sys sysfs rw 0 0\n"
                             "cgroup /sys/fs/cgroup/cpu cgroup rw 0 0\n"
                             "devpts /dev/pts devpts rw 0 0\n"
                             "tmpfs /dev/shm tmpfs rw 0 0\n"
                             "/dev/sda1 / ext4 rw 0 0\n"
                             "/dev/sda2 " + dir.Path() + " ext4 rw 0 0\n"
                             "/dev/sda3 " + dir.Path() + "/with\\040space vfat rw 0 0\n"
                             "/dev/sda1 " + dir.Path() + "/file ext4 rw 0 0\n"
                             "/dev/sda4 " + dir.Path() + "/missing ext4 rw 0 0\n"
                             "/dev/sda1 / ext4 rw 0 0\n"
                             "garbage\n";
    // clang-format on
    EXPECT_EQ(TDriveComboBox::MountPoints(table), (std::vector<AnsiString>{"/", dir.Path(), dir / "with space"}));
}

TEST(DriveComboBox, ListsEveryMountPointOfTheSystemsMountTable)
{
    std::ifstream file("/proc/self/mounts");
    std::ostringstream table;
    table << file.rdbuf();
    // Uses the same function as the widget, so this tests the filling of the list and not the
    // parsing. Entries beyond the mount points are allowed.
    const std::vector<AnsiString> expected = TDriveComboBox::MountPoints(table.str());
    ASSERT_FALSE(expected.empty());

    const TDriveComboBox drives;
    std::vector<AnsiString> listed;
    for (int i = 0; i < drives.count(); ++i) listed.push_back(drives.itemText(i).toStdString());
    for (const AnsiString& mountPoint : expected)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), mountPoint), 1) << mountPoint;
}

TEST(DriveComboBox, DriveCIsTheStartDirectoryAndEachDriveRemembersItsLastDirectory)
{
    const TWorkingDirectoryGuard workingDirectory;
    TemporaryDirectory dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    // Has to come before the drive list is made, which takes the working directory of that moment
    // as drive C.
    ASSERT_TRUE(workingDirectory.Enter(dir.Path()));

    TDriveComboBox drives;
    TDirectoryListBox directories;
    TFileListBox files;
    drives.SetDirList(&directories);
    directories.SetFileList(&files);
    EXPECT_EQ(drives.Drive(), 'C');
    // Leaves the start directory behind the lists' back; choosing C again must return to it
    // although C is already the drive.
    ASSERT_EQ(::chdir("/"), 0);
    drives.SetDrive('C');
    EXPECT_EQ(directories.Directory(), dir.Path());
    EXPECT_EQ(WorkingDirectory(), dir.Path());

    directories.SetDirectory(dir / "sub");
    EXPECT_EQ(drives.Drive(), 'C');
    // D exists only where the list has a second entry.
    if (drives.count() > 1) {
        const char other = 'D';
        drives.SetDrive(other);
        EXPECT_EQ(drives.Drive(), other);
        EXPECT_NE(directories.Directory(), dir / "sub");
    }
    drives.SetDrive('C');
    EXPECT_EQ(directories.Directory(), dir / "sub");
    // 'Q' + 10 is '[', the character after 'Z', so it names no drive and the directory must stay.
    drives.SetDrive('Q' + 10);
    EXPECT_EQ(directories.Directory(), dir / "sub");
}

} // namespace
