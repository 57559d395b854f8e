#include "win/DriveComboBox.h"

#include "commands/DirectoryList.h"
#include "win/WideText.h"

#include <algorithm>
#include <cwctype>

namespace {

char Upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

// The system's current directory on the drive of letter: the process's own
// for its drive, else the drive's root unless one was set.
AnsiString CurrentDirectoryOf(char letter)
{
    const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    std::wstring full(::GetFullPathNameW(drive, 0, nullptr, nullptr), L'\0');
    const DWORD length = ::GetFullPathNameW(drive, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return AnsiString(1, letter) + ":\\";
    full.resize(length);
    return Narrow(full);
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
        AddDrive(letter, CurrentDirectoryOf(letter));
        ::SendMessageW(FCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Caption(letter).c_str()));
    }
    if (const std::wstring current = CurrentDirectory(); current.size() > 1) {
        const std::size_t holder = Holder(Narrow(current));
        if (holder < DriveLetters().size()) Select(holder);
    }
}

HWND TDriveComboBox::Handle() const { return FCombo; }

void TDriveComboBox::Notified(UINT code)
{
    // A dropped-down list's selection follows the arrow keys and the mouse:
    // only its closing chooses.
    if ((code == CBN_SELCHANGE && !::SendMessageW(FCombo, CB_GETDROPPEDSTATE, 0, 0)) ||
        (code == CBN_CLOSEUP && DirList() && Selected() != Holder(DirList()->Directory())))
        Chosen();
}

std::size_t TDriveComboBox::Selected() const
{
    const LRESULT index = ::SendMessageW(FCombo, CB_GETCURSEL, 0, 0);
    return index < 0 ? DriveLetters().size() : static_cast<std::size_t>(index);
}

std::size_t TDriveComboBox::Holder(const AnsiString& directory) const
{
    const std::vector<char> letters = DriveLetters();
    if (directory.size() < 2 || directory[1] != ':') return letters.size();
    return static_cast<std::size_t>(std::find(letters.begin(), letters.end(), Upper(directory[0])) - letters.begin());
}

void TDriveComboBox::Select(std::size_t index) { ::SendMessageW(FCombo, CB_SETCURSEL, index, 0); }
