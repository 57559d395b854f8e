/*
 * Keeps the drive selection and a linked directory list in step, both ways. Choosing a drive sends
 * its remembered directory to the list, whose change callback comes back to DirectoryChanged,
 * which records the new directory and selects its drive. Select does not choose, so the round ends
 * there.
 */
#include "commands/DriveList.h"

#include "commands/DirectoryList.h"

namespace {

char Upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

} // namespace

char TDriveList::Drive() const
{
    const std::size_t index = Selected();
    return index < FDrives.size() ? FDrives[index].Letter : 0;
}

void TDriveList::SetDrive(char letter)
{
    // Drives without a letter hold 0, so a letter of 0 must match none of them.
    for (std::size_t i = 0; i < FDrives.size(); ++i)
        if (letter != 0 && FDrives[i].Letter == Upper(letter)) {
            Select(i);
            Choose(i);
        }
}

void TDriveList::SetDirList(TDirectoryList* dirList)
{
    FDirList = dirList;
    if (FDirList) FDirList->SetOnChange([this](const AnsiString& directory) { DirectoryChanged(directory); });
}

void TDriveList::Chosen() { Choose(Selected()); }

void TDriveList::AddDrive(char letter, const AnsiString& directory) { FDrives.push_back({Upper(letter), directory}); }

std::vector<char> TDriveList::DriveLetters() const
{
    std::vector<char> letters;
    for (const TDrive& drive : FDrives) letters.push_back(drive.Letter);
    return letters;
}

TDirectoryList* TDriveList::DirList() const { return FDirList; }

void TDriveList::Choose(std::size_t index)
{
    if (index >= FDrives.size() || !FDirList) return;
    try {
        FDirList->SetDirectory(FDrives[index].Directory);
    } catch (...) {
        // A drive without a disk: the selection goes back to the list's drive.
        const std::size_t holder = Holder(FDirList->Directory());
        // Where a parent was chosen, DirectoryChanged has already selected its drive; where none
        // was, the directory is unchanged and its drive is selected again.
        if (holder < FDrives.size()) Select(holder);
        throw;
    }
}

void TDriveList::DirectoryChanged(const AnsiString& directory)
{
    const std::size_t holder = Holder(directory);
    if (holder >= FDrives.size()) return;
    FDrives[holder].Directory = directory;
    Select(holder);
}
