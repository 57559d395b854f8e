/*
 * Turns the kernel's mount table into a combo box of drives. The constructor filters the table,
 * finds the mount point that holds the working directory, and hands each mount point to AddDrive
 * and to the combo box in one pass. A position in FMountPoints is therefore also a row of the
 * combo box, and this is the number that Selected, Holder and Select exchange. FMountPoints.size()
 * stands for no drive.
 */
#include "widgets/DriveComboBox.h"

#include "widgets/DirectoryListBox.h"
#include "widgets/DisplayName.h"

#include <QStyle>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File systems of the kernel's own making, which hold no files of a user.
// clang-format off
const std::set<AnsiString> PseudoFileSystems = {
    "autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs", "debugfs", "devpts", "devtmpfs", "efivarfs",
    "fusectl", "hugetlbfs", "mqueue", "nsfs", "proc", "pstore", "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",
    "tracefs"};
// clang-format on

// The mount table writes a space, tab, newline or backslash as \ and three octal digits.
AnsiString Unescape(const AnsiString& field)
{
    AnsiString text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three more characters must follow the backslash. For "\040" at the start of a field the
        // digits are "040", octal for 32, so a space is added and the loop moves past all four
        // characters. A backslash without three octal digits is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const AnsiString digits = field.substr(i + 1, 3);
            if (digits.size() == 3 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// Compares whole path components: "/media/usb2" is not under "/media/usb", because the character
// after the prefix is "2" and not a slash. A path is under itself.
bool IsUnder(const AnsiString& path, const AnsiString& top)
{
    // The root already ends in its slash, so the test below would look for a second one and reject
    // "/home".
    if (top == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, top.size(), top) == 0 && (path.size() == top.size() || path[top.size()] == '/');
}

AnsiString WorkingDirectory()
{
    AnsiString buffer(4096, '\0');
    // ERANGE means that the path did not fit, so the buffer doubles until it does. After any other
    // failure the root stands in.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

// The mount point in mountPoints that holds path: the longest one above it.
std::size_t HolderOf(const std::vector<AnsiString>& mountPoints, const AnsiString& path)
{
    // The size of the list means that none holds path; it is also the result for an empty list.
    std::size_t best = mountPoints.size();
    for (std::size_t i = 0; i < mountPoints.size(); ++i)
        if (IsUnder(path, mountPoints[i]) &&
            (best == mountPoints.size() || mountPoints[i].size() > mountPoints[best].size()))
            best = i;
    return best;
}

} // namespace

AnsiString TDriveComboBox::MountTable()
{
    // Read to the end rather than by the reported size, which is 0 for a proc file.
    std::ifstream file("/proc/self/mounts", std::ios::binary);
    return AnsiString(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<AnsiString> TDriveComboBox::MountPoints(const AnsiString& mountsTable)
{
    // The set sorts the mount points and drops a directory that is mounted over more than once.
    std::set<AnsiString> found;
    std::istringstream lines(mountsTable);
    AnsiString line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        AnsiString device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        // Unescape only after the line is split, or a space in the name would end the field early.
        // stat below needs the real name.
        mountPoint = Unescape(mountPoint);
        if (PseudoFileSystems.count(type) || IsUnder(mountPoint, "/proc") || IsUnder(mountPoint, "/sys") ||
            IsUnder(mountPoint, "/dev"))
            continue;
        struct stat st;
        // A mount point that cannot be reached, or a single file mounted over another, is left
        // out.
        if (::stat(mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        found.insert(mountPoint);
    }
    return {found.begin(), found.end()};
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    FMountPoints = MountPoints(MountTable());
    const AnsiString start = WorkingDirectory();
    std::size_t c = Holder(start);
    // Reached when the filter in MountPoints dropped the file system, as for a working directory
    // under /proc with no "/" in the list. Adding "/" at the end leaves the earlier positions
    // unchanged, and it holds any absolute path.
    if (c == FMountPoints.size()) {
        // The working directory's own file system is listed whatever its kind.
        FMountPoints.push_back("/");
        c = Holder(start);
    }

    char next = 'D';
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (std::size_t i = 0; i < FMountPoints.size(); ++i) {
        char letter = 'C';
        // With "/", "/boot" and "/home" listed and the working directory in /home, c is 2: "/"
        // becomes D, "/boot" E and "/home" C. After Z the remaining drives get 0 for a letter but
        // are still added, which keeps the positions in step.
        if (i != c) letter = next <= 'Z' ? next++ : 0;
        AddDrive(letter, i == c ? start : FMountPoints[i]);
        addItem(icon, DisplayName(FMountPoints[i]));
    }
    setCurrentIndex(static_cast<int>(c));
    // The activated signal comes from the user's choice and not from setCurrentIndex, so Select
    // does not lead back into Chosen.
    connect(this, &QComboBox::activated, this, [this] { Chosen(); });
}

std::size_t TDriveComboBox::Selected() const
{
    const int index = currentIndex();
    return index < 0 ? FMountPoints.size() : static_cast<std::size_t>(index);
}

std::size_t TDriveComboBox::Holder(const AnsiString& directory) const { return HolderOf(FMountPoints, directory); }

void TDriveComboBox::Select(std::size_t index) { setCurrentIndex(static_cast<int>(index)); }
