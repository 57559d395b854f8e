/*
 * Runs the file list on an owner-drawn list box that is told only how many rows it has; the texts
 * stay in Names() and Draw fetches them by row number. WakeUp posts a message, the subclass
 * procedure answers it with TakeNames, and the merge then updates names, row count, selection and
 * scroll position together. The same procedure catches typed characters and searches the names for
 * them.
 */
#include "win/FileListBox.h"

#include "text/FileMask.h"
#include "win/WideText.h"

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Posted to the list box when the reading has names to merge.
constexpr UINT NamesMessage = WM_APP + 17;

// The first character of name, folded as the list sorts.
char32_t FirstFolded(std::string_view name)
{
    // Four bytes hold any one UTF-8 character; a second one cut short by this does no harm, as
    // only the first is used.
    const std::u32string folded = FoldCase(name.substr(0, 4));
    return folded.empty() ? 0 : folded[0];
}

} // namespace

TFileListBox::TFileListBox(HWND list, int itemHeight) : FList(list)
{
    ::SendMessageW(FList, LB_SETITEMHEIGHT, 0, itemHeight);
    ::SetWindowSubclass(FList, ListProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

TFileListBox::~TFileListBox()
{
    // Reading stops before the subclass goes. A NamesMessage still queued after that reaches the
    // list box's own procedure and not this object.
    StopReading();
    ::RemoveWindowSubclass(FList, ListProc, 0);
}

HWND TFileListBox::Handle() const { return FList; }

void TFileListBox::Refresh() { ::RedrawWindow(FList, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void TFileListBox::Draw(const DRAWITEMSTRUCT& item) const
{
    // An empty list box with the focus asks for item -1. The count is checked too, because
    // ClearNames empties the names before the box drops its rows.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= Names().Count()) return;
    const bool selected = item.itemState & ODS_SELECTED;
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT text = item.rcItem;
    text.left += 2;
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::wstring name = Widen(Names().Name(item.itemID));
    ::DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

bool TFileListBox::EnterDirectory(const AnsiString& directory)
{
    return ::SetCurrentDirectoryW(Widen(directory).c_str());
}

// Posted, not sent: the caller does not wait for the window, and the names are taken from the
// message loop.
void TFileListBox::WakeUp() { ::PostMessageW(FList, NamesMessage, 0, 0); }

void TFileListBox::ClearNames()
{
    Names().Clear();
    ::SendMessageW(FList, LB_RESETCONTENT, 0, 0);
}

void TFileListBox::MergeNames(TNameList&& sorted)
{
    // Both are read before the row count changes and put back after it. The merge rewrites rows[0]
    // to the selected name's new place: if row 2 is selected and two new names sort before it, it
    // becomes 4. The top row keeps its number, not its name.
    const LRESULT selected = ::SendMessageW(FList, LB_GETCURSEL, 0, 0);
    const LRESULT top = ::SendMessageW(FList, LB_GETTOPINDEX, 0, 0);
    std::vector<std::size_t> rows;
    if (selected >= 0) rows.push_back(static_cast<std::size_t>(selected));
    Names().Merge(std::move(sorted), rows);
    ::SendMessageW(FList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FList, LB_SETCOUNT, Names().Count(), 0);
    if (!rows.empty()) ::SendMessageW(FList, LB_SETCURSEL, rows[0], 0);
    ::SendMessageW(FList, LB_SETTOPINDEX, top > 0 ? top : 0, 0);
    ::SendMessageW(FList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FList, nullptr, TRUE);
}

void TFileListBox::Select(wchar_t typed)
{
    const std::size_t count = Names().Count();
    if (count == 0) return;
    const char32_t wanted = FirstFolded(Narrow(std::wstring(1, typed)));
    const LRESULT caret = ::SendMessageW(FList, LB_GETCARETINDEX, 0, 0);
    // Without a caret the search starts at row 0, as the first step wraps round from the last row.
    const std::size_t from = caret >= 0 ? static_cast<std::size_t>(caret) : count - 1;
    // Begins after the caret and ends on the caret's own row: with 5 names and the caret on 3, it
    // tries 4, 0, 1, 2, 3. Typing a letter again thus moves to the next match, and without a match
    // nothing changes.
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t row = (from + step) % count;
        if (FirstFolded(Names().Name(row)) != wanted) continue;
        ::SendMessageW(FList, LB_SETCURSEL, row, 0);
        // As a click would: the owner hears of the new selection.
        ::SendMessageW(::GetParent(FList), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(FList), LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(FList));
        return;
    }
}

LRESULT CALLBACK TFileListBox::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data)
{
    auto* list = reinterpret_cast<TFileListBox*>(data);
    switch (message) {
    case NamesMessage:
        list->TakeNames();
        return 0;
    case WM_CHAR:
        // A list box without strings has nothing to search in itself.
        if (wParam >= L' ') {
            list->Select(static_cast<wchar_t>(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}
