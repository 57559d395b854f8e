/*
 * Runs the modal window that lists the files of a planned replacement, shows the changes in the
 * selected one and starts the replacing. FPreview holds the rows and calls back into this object
 * to show them; the window passes clicks, ticks and selections on to it. Show posts FillMessage,
 * so the filling runs from ShowModal's loop, and HandleEvents lets Cancel and Close work in the
 * meantime. FSyncing marks list changes made by the code and not by the user. FCloseWhenFilled
 * holds back a close until the filling has returned, and FClosed ends the loop.
 */
#include "win/Preview.h"
#include "win/PreviewParts.h"

#include "text/Exception.h"
#include "files/win32/SystemReason.h"
#include "win/Application.h"
#include "win/ChangesBox.h"
#include "win/RunProgress.h"
#include "win/WideText.h"

#include <commctrl.h>

TfrmPreview::TfrmPreview(const TPreviewSettings& settings, HWND owner, HFONT font)
    : FPreview(settings, *this), FOwner(owner), FFont(font)
{
    // Registered at the first construction only; later previews share the class.
    static const bool registered = [] {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = WindowProc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = WindowClass;
        return ::RegisterClassExW(&type) != 0;
    }();
    if (!registered) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
    const HDC screen = ::GetDC(nullptr);
    FDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // A screen that reports no resolution counts as 96, since a zero would scale each size to
    // nothing.
    if (FDpi <= 0) FDpi = 96;

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame = {0, 0, ::MulDiv(ClientWidth, FDpi, 96), ::MulDiv(ClientHeight, FDpi, 96)};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT around;
    // The window is centred over its owner, or in the work area when there is no owner or its
    // rectangle cannot be read. Over an owner from 100 to 900, a preview 1000 wide starts at 100 +
    // (800 - 1000) / 2 = 0 and stands out by 100 on either side.
    if (!FOwner || !::GetWindowRect(FOwner, &around)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    FHandle =
        ::CreateWindowExW(0, WindowClass, L"Preview", style, around.left + (around.right - around.left - width) / 2,
                          around.top + (around.bottom - around.top - height) / 2, width, height, FOwner, nullptr,
                          ::GetModuleHandleW(nullptr), this);
    if (!FHandle) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
    // The controls must exist before Layout places them and before ShowFiles writes the rows and
    // the two labels.
    CreateComponents();
    Layout();
    ShowFiles();
}

TfrmPreview::~TfrmPreview()
{
    // Clearing the user data first keeps the messages of the destruction away from Message. The
    // font is not deleted here: it belongs to the caller that passed it in.
    if (FHandle && ::IsWindow(FHandle)) {
        ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        ::DestroyWindow(FHandle);
    }
}

void TfrmPreview::Show()
{
    ::ShowWindow(FHandle, SW_SHOW);
    ::SetForegroundWindow(FHandle);
    ::SetFocus(lstFiles);
    // The filling is asked for once, however often Show is called. It is posted so that it starts
    // from the message loop, after Show has returned.
    if (!FStarted) {
        FStarted = true;
        ::PostMessageW(FHandle, FillMessage, 0, 0);
    }
}

void TfrmPreview::ShowModal()
{
    // The owner takes no input while the window is up, as under a dialog box.
    if (FOwner) ::EnableWindow(FOwner, FALSE);
    Show();
    MSG message;
    bool quit = false;
    while (!FClosed) {
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; either one ends the loop.
        if (::GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        Dispatch(message);
    }
    // The owner first, so that it becomes the active window as this goes.
    if (FOwner) ::EnableWindow(FOwner, TRUE);
    ::ShowWindow(FHandle, SW_HIDE);
    // The WM_QUIT taken by this loop is posted again with its exit code, or the program's own loop
    // would never see it.
    if (quit) ::PostQuitMessage(static_cast<int>(message.wParam));
}

void TfrmPreview::Dispatch(MSG& message)
{
    // IsDialogMessageW gives the window Tab, Enter as IDOK and Escape as IDCANCEL. It dispatches
    // what it handles, so such a message must not be dispatched a second time.
    if (::IsDialogMessageW(FHandle, &message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void TfrmPreview::Fill()
{
    FPreview.Fill();
    Filled();
}

void TfrmPreview::cmdReplaceClick(HWND) { FPreview.Replace(); }

void TfrmPreview::cmdCancelClick(HWND) { FPreview.Cancel(); }

void TfrmPreview::chkSubfoldersClick(HWND)
{
    const bool ticked = ::SendMessageW(chkSubfolders, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Does nothing when the box already agrees with FPreview. Otherwise Filled follows the change
    // as it follows Fill, so that a close asked for in the meantime takes effect.
    if (ticked == FPreview.Subfolders()) return;
    FPreview.SetSubfolders(ticked);
    Filled();
}

void TfrmPreview::Filled()
{
    // A close that had to wait is carried out now; selecting a row would be of no use any more.
    if (FCloseWhenFilled) {
        FClosed = true;
        return;
    }
    // The first row is selected only if there is one and the user has not picked another. The
    // change comes back as LVN_ITEMCHANGED, and Notified then has the row's changes shown.
    if (FPreview.Count() > 0 && ::SendMessageW(lstFiles, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0) {
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(lstFiles, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void TfrmPreview::ClearFiles()
{
    // Removing the rows makes the list send notifications; FSyncing keeps Notified from passing
    // them on to FPreview.
    FSyncing = true;
    ::SendMessageW(lstFiles, LVM_DELETEALLITEMS, 0, 0);
    FSyncing = false;
    FChanges->Show({});
    ::SetWindowTextW(lblTotals, Widen(FPreview.Totals()).c_str());
    ::SetWindowTextW(lblStatus, L"");
}

// The Close button, Escape and WM_CLOSE all come here. During the filling, which is still running
// further up the call stack, it only cancels and sets FCloseWhenFilled; Filled sets FClosed
// afterwards.
void TfrmPreview::cmdCloseClick(HWND)
{
    if (FPreview.Filling()) {
        FPreview.Cancel();
        FCloseWhenFilled = true;
        return;
    }
    FClosed = true;
}

void TfrmPreview::lstFilesSelect(HWND)
{
    // The selection is read now and not carried in the message, so after several quick changes the
    // latest row counts. With no row selected, the changes on show stay.
    const LRESULT row = ::SendMessageW(lstFiles, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (row >= 0) FPreview.Select(static_cast<std::size_t>(row));
}

void TfrmPreview::ShowRow(std::size_t row)
{
    const int index = static_cast<int>(row);
    for (int column = 0; column < TPreview::Columns; ++column) {
        // A named copy, because LVITEMW wants a pointer to writable text that lives until
        // SendMessageW returns.
        std::wstring text = Widen(FPreview.Cell(row, static_cast<TPreview::TColumn>(column)));
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text.data();
        ::SendMessageW(lstFiles, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
    const TPreviewFile& file = FPreview.File(row);
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // Image 0 shows no tick box, for a file whose kind is not Changes; 1 is an empty box and 2 a
    // ticked one, the value that Notified compares with. The state mask leaves selection and focus
    // untouched.
    item.state = file.kind != TPreviewFile::TKind::Changes ? TickImage(0) : TickImage(file.ticked ? 2 : 1);
    ::SendMessageW(lstFiles, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void TfrmPreview::ShowFiles()
{
    // Inserting rows and setting their boxes raises the same notifications as a user's click.
    // While FSyncing is set, Notified neither refuses the changes nor reports them to FPreview.
    FSyncing = true;
    for (const std::size_t row : FPreview.TakeAdded()) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        // The cast is only for the field's type: inserting reads the text. The row starts empty,
        // and ShowRow fills its columns and its box.
        item.pszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(lstFiles, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        ShowRow(row);
    }
    // After Replace every row has its outcome.
    if (FPreview.Replaced())
        for (std::size_t row = 0; row < FPreview.Count(); ++row) ShowRow(row);
    FSyncing = false;
    ::SetWindowTextW(lblTotals, Widen(FPreview.Totals()).c_str());
    ::SetWindowTextW(lblStatus, Widen(FPreview.Status()).c_str());
}

void TfrmPreview::HandleEvents()
{
    MSG message;
    // Handles what is waiting and returns without waiting for more, so the caller can go on with
    // its work.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The program is ending: the loop that waits for this gets it again.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            // The filling ends early, and Filled then sets FClosed. ShowModal's loop stops with
            // the quit message still queued for the program's loop.
            FPreview.Cancel();
            FCloseWhenFilled = true;
            return;
        }
        Dispatch(message);
    }
}

void TfrmPreview::ShowChanges(const TShownParts& parts) { FChanges->Show(parts); }

void TfrmPreview::SetReplaceEnabled(bool enabled)
{
    // The focus leaves the button as it goes, for Escape and Tab to work after Replace.
    if (!enabled && ::GetFocus() == cmdReplace) ::SetFocus(lstFiles);
    ::EnableWindow(cmdReplace, enabled);
}

void TfrmPreview::SetCancelEnabled(bool enabled)
{
    // The focus leaves the button as it goes.
    if (!enabled && ::GetFocus() == cmdCancel) ::SetFocus(lstFiles);
    ::EnableWindow(cmdCancel, enabled);
    // The subfolders box depends on two switches that are set by separate calls, so each is stored
    // and the box is worked out anew from both: it is enabled only with Cancel off and ticks on.
    FCancel = enabled;
    // Not while the list fills, nor once replaced.
    ::EnableWindow(chkSubfolders, !FCancel && FTicks);
}

void TfrmPreview::SetTicksEnabled(bool enabled)
{
    FTicks = enabled;
    ::EnableWindow(chkSubfolders, !FCancel && FTicks);
}

void TfrmPreview::ShowMessage(const AnsiString& text, const AnsiString& caption)
{
    ::MessageBoxW(FHandle, Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
}

bool TfrmPreview::AskYesNo(const AnsiString& text, const AnsiString& caption)
{
    return ::MessageBoxW(FHandle, Widen(text).c_str(), Widen(caption).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::unique_ptr<TRunView> TfrmPreview::ShowRun() { return std::make_unique<TRunProgress>(FHandle, FFont); }

void TfrmPreview::Command(UINT id, UINT code)
{
    switch (id) {
    case IdReplace:
        if (code == BN_CLICKED) cmdReplaceClick(cmdReplace);
        break;
    case IdCancel:
        if (code == BN_CLICKED) cmdCancelClick(cmdCancel);
        break;
    case IdClose:
        if (code == BN_CLICKED) cmdCloseClick(cmdClose);
        break;
    case IdSubfolders:
        if (code == BN_CLICKED) chkSubfoldersClick(chkSubfolders);
        break;
    case IDCANCEL:
        // Escape, as in a dialog box.
        cmdCloseClick(nullptr);
        break;
    // The press is sent as an ordinary WM_COMMAND click, so Enter and the mouse take the same
    // path. With the focus on the list, no button matches and nothing happens.
    case IDOK:
        // Enter: it presses the focused button, and no other.
        for (const HWND button : {cmdCancel, cmdReplace, cmdClose})
            if (::GetFocus() == button && ::IsWindowEnabled(button))
                ::SendMessageW(FHandle, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                               reinterpret_cast<LPARAM>(button));
        break;
    default:
        break;
    }
}

LRESULT TfrmPreview::Notified(const NMHDR& header)
{
    if (header.hwndFrom != lstFiles) return 0;
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    // The tick box's image is held in bits 12 to 15 of the state. Going from empty (0x1000) to
    // ticked (0x2000), the exclusive or is 0x3000 and tick is true; a change of selection alone
    // touches only low bits and leaves it false.
    const bool tick = (change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK);
    // Asked before the change is made: TRUE refuses it and FALSE lets it through.
    if (header.code == LVN_ITEMCHANGING && tick && !FSyncing) {
        // A tick box changes only on a file that the run would change, before Replace.
        return (FTicks && FPreview.Tickable(static_cast<std::size_t>(change.iItem))) ? FALSE : TRUE;
    }
    // An item of -1 stands for all rows at once and cannot serve as an index into FPreview.
    if (header.code != LVN_ITEMCHANGED || FSyncing || change.iItem < 0) return 0;
    if (tick)
        FPreview.SetTicked(static_cast<std::size_t>(change.iItem),
                           (change.uNewState & LVIS_STATEIMAGEMASK) == TickImage(2));
    // Only a row that becomes selected counts, not one that loses the selection. The message is
    // posted, so the changes are shown after the list has finished its own update.
    if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED))
        ::PostMessageW(FHandle, SelectMessage, 0, 0);
    return 0;
}

LRESULT TfrmPreview::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        Application->HandleMessage([&] { Command(LOWORD(wParam), HIWORD(wParam)); });
        return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        Application->HandleMessage([&] { result = Notified(*reinterpret_cast<const NMHDR*>(lParam)); });
        return result;
    }
    case FillMessage:
        Application->HandleMessage([this] { Fill(); });
        return 0;
    case SelectMessage:
        Application->HandleMessage([this] { lstFilesSelect(lstFiles); });
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ACTIVATE:
        // Remembers the focused child as the window is left, for the activation branch below to
        // restore.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(FHandle, focus)) FLastFocus = focus;
        } else if (!HIWORD(wParam)) {
            // A window that is not a dialog box puts the focus back itself:
            // where it was, or on the list where that control is now off.
            ::SetFocus(FLastFocus && ::IsWindowEnabled(FLastFocus) ? FLastFocus : lstFiles);
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // The limit applies to the whole window, so the frame is added to the smallest scaled
        // client area.
        RECT least = {0, 0, ::MulDiv(LeastWidth, FDpi, 96), ::MulDiv(LeastHeight, FDpi, 96)};
        ::AdjustWindowRectEx(&least, WS_OVERLAPPEDWINDOW, FALSE, 0);
        limits->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
        return 0;
    }
    // Not passed on to DefWindowProcW, which would destroy the window while ShowModal is still
    // using it; the destructor does that later.
    case WM_CLOSE:
        cmdCloseClick(nullptr);
        return 0;
    case WM_SETCURSOR:
        if (const HCURSOR cursor = TRunProgress::RunCursor()) {
            ::SetCursor(cursor);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return ::DefWindowProcW(FHandle, message, wParam, lParam);
}

LRESULT CALLBACK TfrmPreview::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // FHandle is filled in here because Message needs it before CreateWindowExW has returned.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TfrmPreview*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->FHandle = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    if (auto* form = reinterpret_cast<TfrmPreview*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return form->Message(message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The subclass procedure for push buttons. It works from the window handle alone, so its data
// argument goes unused.
LRESULT CALLBACK TfrmPreview::ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR)
{
    switch (message) {
    case WM_GETDLGCODE: {
        // Only the two default-button bits of the button's own answer change, and only while it
        // has the focus.
        LRESULT code = ::DefSubclassProc(window, message, wParam, lParam);
        // The focused button is the one that Enter presses.
        if (::GetFocus() == window) code = (code & ~static_cast<LRESULT>(DLGC_UNDEFPUSHBUTTON)) | DLGC_DEFPUSHBUTTON;
        return code;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focused button shows as the default one.
        ::SendMessageW(window, BM_SETSTYLE, message == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        break;
    // The last message a window gets, and so the last chance to take the subclass off.
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, ButtonProc, id);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}
