#include "win/DriveComboBox.h"

#include "win/DirectoryListBox.h"
#include "win/WideText.h"

#include <cwctype>

namespace {

char Upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

// The system's current directory on the drive of letter: the process's own
// for its drive, else the drive's root unless one was set.
AnsiString CurrentDirectoryOf(char letter)
{
    const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW(drive, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return AnsiString(1, letter) + ":\\";
    return Narrow(std::wstring(full, length));
}

// What the list shows for a drive: "c:", with the volume's label of a fixed
// disk (other drives are not asked, as a floppy or a network drive may keep
// the window waiting).
std::wstring Caption(char letter)
{
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    std::wstring caption = {static_cast<wchar_t>(std::towlower(static_cast<wchar_t>(letter))), L':'};
    const UINT type = ::GetDriveTypeW(root);
    wchar_t label[MAX_PATH + 1] = L"";
    if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK) &&
        ::GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
        caption += std::wstring(L" [") + label + L"]";
    return caption;
}

} // namespace

std::vector<char> TDriveComboBox::Letters(const std::wstring& driveStrings)
{
    std::vector<char> letters;
    for (std::size_t start = 0; start < driveStrings.size() && driveStrings[start] != L'\0';) {
        const std::size_t end = driveStrings.find(L'\0', start);
        const wchar_t first = driveStrings[start];
        if ((first >= L'A' && first <= L'Z') || (first >= L'a' && first <= L'z'))
            letters.push_back(Upper(static_cast<char>(first)));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return letters;
}

TDriveComboBox::TDriveComboBox(HWND combo) : FCombo(combo)
{
    std::wstring strings(::GetLogicalDriveStringsW(0, nullptr) + 1, L'\0');
    strings.resize(::GetLogicalDriveStringsW(static_cast<DWORD>(strings.size()), strings.data()));
    for (const char letter : Letters(strings)) {
        FDrives.push_back({letter, CurrentDirectoryOf(letter)});
        ::SendMessageW(FCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Caption(letter).c_str()));
    }
    wchar_t current[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current);
    if (length > 1 && length < MAX_PATH && current[1] == L':') Select(Upper(static_cast<char>(current[0])));
}

HWND TDriveComboBox::Handle() const { return FCombo; }

char TDriveComboBox::Drive() const
{
    const LRESULT index = ::SendMessageW(FCombo, CB_GETCURSEL, 0, 0);
    return index < 0 || static_cast<std::size_t>(index) >= FDrives.size() ? 0 : FDrives[index].Letter;
}

void TDriveComboBox::SetDrive(char letter)
{
    for (std::size_t i = 0; i < FDrives.size(); ++i)
        if (letter != 0 && FDrives[i].Letter == Upper(letter)) {
            ::SendMessageW(FCombo, CB_SETCURSEL, i, 0);
            Choose(i);
        }
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirList)
{
    FDirList = dirList;
    if (FDirList) FDirList->SetOnChange([this](const AnsiString& directory) { DirectoryChanged(directory); });
}

void TDriveComboBox::Chosen()
{
    const LRESULT index = ::SendMessageW(FCombo, CB_GETCURSEL, 0, 0);
    if (index >= 0) Choose(static_cast<std::size_t>(index));
}

void TDriveComboBox::Choose(std::size_t index)
{
    if (index >= FDrives.size() || !FDirList) return;
    try {
        FDirList->SetDirectory(FDrives[index].Directory);
    } catch (...) {
        // A drive without a disk: the selection goes back to the list's drive.
        if (FDirList->Directory().size() > 1) Select(Upper(FDirList->Directory()[0]));
        throw;
    }
}

void TDriveComboBox::DirectoryChanged(const AnsiString& directory)
{
    if (directory.size() < 2 || directory[1] != ':') return;
    for (TDrive& drive : FDrives)
        if (drive.Letter == Upper(directory[0])) drive.Directory = directory;
    Select(Upper(directory[0]));
}

void TDriveComboBox::Select(char letter)
{
    for (std::size_t i = 0; i < FDrives.size(); ++i)
        if (FDrives[i].Letter == letter) ::SendMessageW(FCombo, CB_SETCURSEL, i, 0);
}
