/*
 * Supplies the Windows side of the directory list: path handling, the test whether a directory can
 * be entered, and the painting. The rows themselves belong to the base class. ShowRows gives the
 * list box one entry for each of them, and Draw finds the row again by the entry's position, so
 * the two must keep the same order.
 */
#include "win/DirectoryListBox.h"

#include "files/win32/SystemReason.h"
#include "win/WideText.h"

#include <shellapi.h>

#include <string>

namespace {

// The indent for each level in a row 16 pixels high; Draw scales it with the row height.
constexpr int IndentPixels = 10;

} // namespace

TDirectoryListBox::TDirectoryListBox(HWND list, int itemHeight)
    : TDirectoryList('\\'), FList(list), FItemHeight(itemHeight)
{
    ::SendMessageW(FList, LB_SETITEMHEIGHT, 0, itemHeight);
    // The shell's own folder pictures, closed and open.
    for (const bool open : {false, true}) {
        // The name "folder" need not exist, as SHGFI_USEFILEATTRIBUTES makes the shell go by the
        // attributes alone. If the call fails the icon stays null.
        SHFILEINFOW info = {};
        if (::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                             SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | (open ? SHGFI_OPENICON : 0)))
            (open ? FOpenFolder : FClosedFolder) = info.hIcon;
    }
}

TDirectoryListBox::~TDirectoryListBox()
{
    // Icons obtained with SHGFI_ICON belong to the caller, who must destroy them.
    if (FClosedFolder) ::DestroyIcon(FClosedFolder);
    if (FOpenFolder) ::DestroyIcon(FOpenFolder);
}

HWND TDirectoryListBox::Handle() const { return FList; }

void TDirectoryListBox::OpenSelected()
{
    const LRESULT row = ::SendMessageW(FList, LB_GETCURSEL, 0, 0);
    // Without a selection the list box answers LB_ERR, which is negative.
    if (row >= 0) OpenRow(static_cast<std::size_t>(row));
}

void TDirectoryListBox::Draw(const DRAWITEMSTRUCT& item) const
{
    // The system asks with item -1 to show the focus in an empty list; there is no row to paint
    // then.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= Rows().size()) return;
    const TRow& row = Rows()[item.itemID];
    const bool selected = item.itemState & ODS_SELECTED;
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int iconSize = ::GetSystemMetrics(SM_CXSMICON);
    // In rows 32 pixels high a level is 10 * 32 / 16 = 20 pixels, so a row at depth 2 starts 42
    // pixels from the left edge.
    int x = item.rcItem.left + 2 + row.Depth * ::MulDiv(IndentPixels, FItemHeight, 16);
    const HICON icon = row.Open ? FOpenFolder : FClosedFolder;
    if (icon)
        ::DrawIconEx(item.hDC, x, item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - iconSize) / 2, icon,
                     iconSize, iconSize, 0, nullptr, DI_NORMAL);
    // The room for the icon is left even when there is none, which keeps the names aligned.
    x += iconSize + 4;
    RECT text = item.rcItem;
    text.left = x;
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::wstring name = Widen(row.Name);
    ::DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // Drawn last, as the background and the text would otherwise cover the frame.
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

AnsiString TDirectoryListBox::FullPath(const AnsiString& path) const
{
    const std::wstring wide = Widen(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success the length leaves out the closing null and is below the buffer's size. If the
    // buffer is too small, it is the size needed with the null, so the second call has room.
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0) return path;
    // Cuts off the null and the unused rest. Closing backslashes then go too, but not from the
    // three characters of "C:\", since "C:" alone would mean the current directory on that drive.
    full.resize(length);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return Narrow(full);
}

std::size_t TDirectoryListBox::RootLength(const AnsiString& path) const
{
    // For "C:\Windows" the root is "C:\", 3 characters.
    if (path.size() >= 3 && path[1] == ':') return 3;
    if (path.rfind("\\\\", 0) == 0) {
        const std::size_t share = path.find('\\', 2);
        if (share != AnsiString::npos) {
            const std::size_t end = path.find('\\', share + 1);
            // In "\\server\share\dir" the server's name ends at position 8 and the share's at 14,
            // so the root is 15 characters with its backslash. Without a directory behind the
            // share, the whole path is the root.
            return end == AnsiString::npos ? path.size() : end + 1;
        }
    }
    return path.size();
}

unsigned long TDirectoryListBox::EnterError(const AnsiString& directory) const
{
    const std::wstring wide = Widen(directory);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    WIN32_FIND_DATAW found;
    // Attributes can be readable where listing is denied, so a search is started to find that out.
    // A root such as "C:\" already ends in a backslash and must not get a second.
    const HANDLE search = ::FindFirstFileW((wide + (wide.back() == L'\\' ? L"*" : L"\\*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Finding nothing is no failure: the root of an empty drive has not even a "." entry.
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    ::FindClose(search);
    return 0;
}

AnsiString TDirectoryListBox::Reason(unsigned long error) const { return SystemReason(error); }

// Redrawing is off while the list is refilled, to avoid flicker, and one repaint follows. The
// selection is set last because emptying the list clears it.
void TDirectoryListBox::ShowRows()
{
    ::SendMessageW(FList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FList, LB_RESETCONTENT, 0, 0);
    // The number takes the place of a string pointer, which works only for an owner-drawn list box
    // without LBS_HASSTRINGS.
    for (std::size_t i = 0; i < Rows().size(); ++i) ::SendMessageW(FList, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    ::SendMessageW(FList, LB_SETCURSEL, CurrentRow(), 0);
    ::SendMessageW(FList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FList, nullptr, TRUE);
}
