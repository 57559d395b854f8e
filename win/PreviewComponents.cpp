/*
 * Builds the child controls of the Preview window and places them. CreateComponents gives the
 * controls their parent, font, ids and styles but only a token size; Layout then works out the
 * positions from the client area, so it needs the controls to exist first. Both scale designed
 * pixels by FDpi, which must be set before either runs.
 */
#include "win/Preview.h"

#include "files/win32/SystemReason.h"
#include "text/Exception.h"
#include "win/PreviewParts.h"

#include <commctrl.h>

void TfrmPreview::CreateComponents()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Makes one child of FHandle with FFont; a failure throws with the system's reason, so the
    // handles stored below are never null. For a child window the menu argument carries the
    // control id.
    const auto make = [&](DWORD exStyle, const wchar_t* kind, const wchar_t* caption, DWORD style, int id) {
        const HWND control =
            ::CreateWindowExW(exStyle, kind, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, FHandle,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!control) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
        return control;
    };
    // In the order of the Tab key, each label before what it names.
    lblFiles = make(0, L"STATIC", L"&Files:", 0, IdFilesLabel);
    lstFiles = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                    WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOSORTHEADER, IdFiles);
    lblChanges = make(0, L"STATIC", L"C&hanges:", 0, IdChangesLabel);
    FChanges = std::make_unique<TChangesBox>(FHandle, IdChanges);
    txtChanges = FChanges->Handle();
    lblTotals = make(0, L"STATIC", L"", SS_NOPREFIX | SS_ENDELLIPSIS, IdTotals);
    lblStatus = make(0, L"STATIC", L"", SS_NOPREFIX | SS_ENDELLIPSIS, IdStatus);
    chkSubfolders = make(0, L"BUTTON", L"Include &subfolders", WS_TABSTOP | BS_AUTOCHECKBOX, IdSubfolders);
    // Cancel and Replace start disabled, while Close can be used from the start.
    cmdCancel = make(0, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, IdCancel);
    cmdReplace = make(0, L"BUTTON", L"&Replace", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, IdReplace);
    cmdClose = make(0, L"BUTTON", L"&Close", WS_TABSTOP | BS_PUSHBUTTON, IdClose);

    ::SendMessageW(lstFiles, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    const struct {
        const wchar_t* caption;
        int width;
        int format;
    } columns[] = {{L"File", 200, LVCFMT_LEFT},
                   {L"Replacements", 90, LVCFMT_RIGHT},
                   {L"Notes", 230, LVCFMT_LEFT},
                   {L"Outcome", 160, LVCFMT_LEFT}};
    // The table above must hold at least TPreview::Columns entries, in the order of the column
    // numbers. Widths are scaled once, here: 200 becomes 300 at 144 pixels per inch.
    for (int i = 0; i < TPreview::Columns; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = const_cast<wchar_t*>(columns[i].caption);
        column.cx = ::MulDiv(columns[i].width, FDpi, 96);
        column.fmt = columns[i].format;
        ::SendMessageW(lstFiles, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // Enter presses the focused button, as in a dialog box.
    for (const HWND control : {cmdCancel, cmdReplace, cmdClose}) ::SetWindowSubclass(control, ButtonProc, 0, 0);
}

// Works inwards from both edges: the button row and totals are measured up from the bottom, the
// list down from the top, and the two panes share what is left. At 720 by 520 and 96 pixels per
// inch, panes is 412: the list gets 185 and the changes the remaining 227.
void TfrmPreview::Layout()
{
    RECT client;
    ::GetClientRect(FHandle, &client);
    const auto s = [this](int pixels) { return ::MulDiv(pixels, FDpi, 96); };
    const int width = client.right - s(2 * Margin);
    const int buttonsTop = client.bottom - s(Margin + ButtonHeight);
    const int totalsTop = buttonsTop - s(6 + LabelHeight);
    const int listTop = s(Margin + LabelHeight + 2);
    const int panes = totalsTop - s(6) - listTop - s(LabelHeight + 8);
    const int listHeight = panes * 45 / 100;
    const int changesLabelTop = listTop + listHeight + s(6);
    const int changesTop = changesLabelTop + s(LabelHeight + 2);
    // A very small window makes some of these sizes negative; they are taken as 0.
    const auto place = [](HWND control, int left, int top, int w, int h) {
        ::SetWindowPos(control, nullptr, left, top, w > 0 ? w : 0, h > 0 ? h : 0, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(lblFiles, s(Margin), s(Margin), width, s(LabelHeight));
    place(lstFiles, s(Margin), listTop, width, listHeight);
    place(lblChanges, s(Margin), changesLabelTop, width, s(LabelHeight));
    place(txtChanges, s(Margin), changesTop, width, totalsTop - s(6) - changesTop);
    place(lblTotals, s(Margin), totalsTop, width, s(LabelHeight));
    int left = client.right - s(Margin + ButtonWidth);
    // Placed from right to left, so Close is outermost. After the loop, left is one step beyond
    // Cancel, which the status label's width below relies on: adding a button width back ends the
    // label 6 designed pixels before Cancel.
    for (const HWND button : {cmdClose, cmdReplace, cmdCancel}) {
        place(button, left, buttonsTop, s(ButtonWidth), s(ButtonHeight));
        left -= s(ButtonWidth + 6);
    }
    place(chkSubfolders, s(Margin), buttonsTop + s(4), s(SubfoldersWidth), s(LabelHeight + 2));
    const int statusLeft = s(Margin + SubfoldersWidth + 8);
    place(lblStatus, statusLeft, buttonsTop + s(5), left + s(ButtonWidth) - statusLeft, s(LabelHeight));
}
