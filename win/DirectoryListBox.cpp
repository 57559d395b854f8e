#include "win/DirectoryListBox.h"

#include "platform/Exception.h"
#include "platform/ListFiles.h"
#include "win/FileListBox.h"
#include "platform/win32/SystemReason.h"
#include "win/WideText.h"

#include <shellapi.h>

#include <utility>

namespace {

constexpr int IndentPixels = 10;

// The full, normalised form of path: no trailing backslash but on a root.
AnsiString Normal(const AnsiString& path)
{
    const std::wstring wide = Widen(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0) return path;
    full.resize(length);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return Narrow(full);
}

// The length of path's root: "C:\" or "\\server\share\".
std::size_t RootLength(const AnsiString& path)
{
    if (path.size() >= 3 && path[1] == ':') return 3;
    if (path.rfind("\\\\", 0) == 0) {
        const std::size_t share = path.find('\\', 2);
        if (share != AnsiString::npos) {
            const std::size_t end = path.find('\\', share + 1);
            return end == AnsiString::npos ? path.size() : end + 1;
        }
    }
    return path.size();
}

bool IsRoot(const AnsiString& path) { return RootLength(path) >= path.size(); }

// The directory above path, a normalised path other than a root.
AnsiString Parent(const AnsiString& path)
{
    const std::size_t root = RootLength(path);
    const std::size_t slash = path.rfind('\\');
    return slash == AnsiString::npos || slash < root ? path.substr(0, root) : path.substr(0, slash);
}

// Why directory cannot be entered (a system error code), or 0 when it can.
DWORD EnterError(const AnsiString& directory)
{
    const std::wstring wide = Widen(directory);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((wide + (wide.back() == L'\\' ? L"*" : L"\\*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    ::FindClose(search);
    return 0;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(HWND list, int itemHeight) : FList(list), FItemHeight(itemHeight)
{
    ::SendMessageW(FList, LB_SETITEMHEIGHT, 0, itemHeight);
    // The shell's own folder pictures, closed and open.
    for (const bool open : {false, true}) {
        SHFILEINFOW info = {};
        if (::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                             SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | (open ? SHGFI_OPENICON : 0)))
            (open ? FOpenFolder : FClosedFolder) = info.hIcon;
    }
}

TDirectoryListBox::~TDirectoryListBox()
{
    if (FClosedFolder) ::DestroyIcon(FClosedFolder);
    if (FOpenFolder) ::DestroyIcon(FOpenFolder);
}

HWND TDirectoryListBox::Handle() const { return FList; }

const AnsiString& TDirectoryListBox::Directory() const { return FDirectory; }

void TDirectoryListBox::SetDirectory(const AnsiString& directory)
{
    const AnsiString target = Normal(directory);
    const DWORD error = EnterError(target);
    if (error == 0) {
        Choose(target);
        return;
    }
    AnsiString parent = target;
    while (!IsRoot(parent) && EnterError(parent) != 0) parent = Parent(parent);
    if (EnterError(parent) == 0) Choose(parent);
    throw Exception("Cannot open directory \"" + target + "\": " + SystemReason(error));
}

void TDirectoryListBox::CheckDirectory()
{
    if (!FDirectory.empty() && EnterError(FDirectory) != 0) SetDirectory(FDirectory);
}

void TDirectoryListBox::SetFileList(TFileListBox* fileList)
{
    FFileList = fileList;
    if (FFileList && !FDirectory.empty()) FFileList->SetDirectory(FDirectory);
}

void TDirectoryListBox::SetOnChange(std::function<void(const AnsiString&)> onChange)
{
    FOnChange = std::move(onChange);
}

void TDirectoryListBox::OpenSelected()
{
    const LRESULT row = ::SendMessageW(FList, LB_GETCURSEL, 0, 0);
    if (row >= 0 && static_cast<std::size_t>(row) < FRows.size()) SetDirectory(FRows[row].Path);
}

void TDirectoryListBox::Draw(const DRAWITEMSTRUCT& item) const
{
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= FRows.size()) return;
    const TRow& row = FRows[item.itemID];
    const bool selected = item.itemState & ODS_SELECTED;
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int iconSize = ::GetSystemMetrics(SM_CXSMICON);
    int x = item.rcItem.left + 2 + row.Depth * ::MulDiv(IndentPixels, FItemHeight, 16);
    const HICON icon = row.Open ? FOpenFolder : FClosedFolder;
    if (icon)
        ::DrawIconEx(item.hDC, x, item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - iconSize) / 2, icon,
                     iconSize, iconSize, 0, nullptr, DI_NORMAL);
    x += iconSize + 4;
    RECT text = item.rcItem;
    text.left = x;
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::DrawTextW(item.hDC, row.Text.c_str(), static_cast<int>(row.Text.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

void TDirectoryListBox::Choose(const AnsiString& directory)
{
    FDirectory = directory;
    Fill();
    if (FFileList) FFileList->SetDirectory(FDirectory);
    if (FOnChange) FOnChange(FDirectory);
}

void TDirectoryListBox::Fill()
{
    FRows.clear();
    // The root, then one row per component of the path, then the subdirectories.
    const std::size_t root = RootLength(FDirectory);
    FRows.push_back({FDirectory.substr(0, root), Widen(FDirectory.substr(0, root)), 0, true});
    int depth = 0;
    std::size_t end = root;
    while (end < FDirectory.size()) {
        const std::size_t start = end;
        end = FDirectory.find('\\', start);
        if (end == AnsiString::npos) end = FDirectory.size();
        FRows.push_back({FDirectory.substr(0, end), Widen(FDirectory.substr(start, end - start)), ++depth, true});
        ++end;
    }
    const std::size_t current = FRows.size() - 1;
    const AnsiString prefix = IsRoot(FDirectory) ? FDirectory : FDirectory + "\\";
    try {
        for (const AnsiString& name : ListSubdirectories(FDirectory))
            FRows.push_back({prefix + name, Widen(name), depth + 1, false});
    } catch (const Exception&) {
        // An unreadable directory shows no subdirectories.
    }

    ::SendMessageW(FList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FList, LB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < FRows.size(); ++i) ::SendMessageW(FList, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    ::SendMessageW(FList, LB_SETCURSEL, current, 0);
    ::SendMessageW(FList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FList, nullptr, TRUE);
}
