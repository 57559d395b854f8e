/*
 * Creates the main window from the layout's table of components, turns Win32 messages into handler
 * calls, and carries out for FCommands what it asks of the form. A message comes to WindowProc,
 * which finds the object in the window's user data and hands it to Message; WM_COMMAND goes on to
 * Command, which picks a handler by identifier. The handlers run inside
 * Application->HandleMessage, and the work behind a click is left to FCommands. Construction has a
 * fixed order: font and menu, window, components, the links between the three lists, and then
 * FormCreate, whose choice of a drive relies on those links.
 */
#include "win/Main.h"

#include "text/Exception.h"
#include "win/Application.h"
#include "win/DesignFont.h"
#include "win/MainLayout.h"
#include "win/Preview.h"
#include "win/RunProgress.h"
#include "files/win32/SystemReason.h"
#include "win/WideText.h"

#include <commctrl.h>
#include <shellapi.h>

#include <initializer_list>
#include <utility>

TfrmMain* frmMain = nullptr;

namespace {

const wchar_t WindowClass[] = L"TfrmMain";
// Asks the window to check its directory once it has become the active one.
constexpr UINT CheckDirectoryMessage = WM_APP + 1;

using namespace MainLayout;

// Tells whether the message that comes with WM_GETDLGCODE is a press of one of the keys. Its
// lParam is null when the code is asked for without a message in hand; the answer is then false,
// and the control's usual code stands.
bool KeyDown(LPARAM message, std::initializer_list<WPARAM> keys)
{
    const auto* msg = reinterpret_cast<const MSG*>(message);
    if (!msg || msg->message != WM_KEYDOWN) return false;
    for (const WPARAM key : keys)
        if (msg->wParam == key) return true;
    return false;
}

} // namespace

TfrmMain::TfrmMain() : FDpi(ScreenDpi())
{
    // The static runs the lambda at the first construction only, since a class name can be
    // registered once per process; a later window finds the stored result.
    static const bool registered = [] {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = WindowProc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON");
        type.hIconSm =
            static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
        type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // A class brush may be a system colour's index plus one; the one keeps index 0 apart from
        // a null brush.
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = WindowClass;
        return ::RegisterClassExW(&type) != 0;
    }();
    if (!registered) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));

    // Font and menu come before the window: CreateComponents sends the font to each control, and
    // CreateWindowExW takes the finished menu bar.
    FFont = CreateDesignFont(FDpi);
    CreateMenu();
    // A single border and no maximize box: the window keeps its size.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // The designed client area is scaled first and the frame added after, because the frame is not
    // measured in design pixels. At 120 dots per inch 616 by 331 becomes 770 by 414 (MulDiv rounds
    // 413.75), and AdjustWindowRectEx adds borders, caption and one row of menu.
    RECT frame = {0, 0, ::MulDiv(ClientWidth, FDpi, 96), ::MulDiv(ClientHeight, FDpi, 96)};
    ::AdjustWindowRectEx(&frame, style, TRUE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centred in the work area, which leaves out the taskbar: in one 1920 wide starting at 0, a
    // window 800 wide starts at 560. The last argument, this, reaches WindowProc with WM_NCCREATE.
    FHandle = ::CreateWindowExW(0, WindowClass, L"Swapster", style, work.left + (work.right - work.left - width) / 2,
                                work.top + (work.bottom - work.top - height) / 2, width, height, nullptr, mnuMain,
                                ::GetModuleHandleW(nullptr), this);
    if (!FHandle) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
    // A menu bar that wraps would take client height: the client area keeps its size.
    RECT client;
    ::GetClientRect(FHandle, &client);
    // If a menu of two rows leaves 311 of 331 client pixels, missing is 20 and the window grows by
    // 20; its width and place stay.
    const int missing = ::MulDiv(ClientHeight, FDpi, 96) - (client.bottom - client.top);
    if (missing != 0) ::SetWindowPos(FHandle, nullptr, 0, 0, width, height + missing, SWP_NOMOVE | SWP_NOZORDER);

    // The lists are linked before FormCreate picks a drive, so that the choice passes from drives
    // to directories to files. FLastFocus starts on the drive list, since WM_ACTIVATE puts the
    // focus wherever it points.
    CreateComponents();
    drvFiles->SetDirList(dirFiles.get());
    dirFiles->SetFileList(filFiles.get());
    FLastFocus = drvFiles->Handle();

    Application->HandleMessage([this] { FormCreate(FHandle); });
}

TfrmMain::~TfrmMain()
{
    // With the user data cleared, the messages of the destruction go to DefWindowProcW and not to
    // this object, so the WM_DESTROY case posts no quit message here. IsWindow covers a window
    // that the user has already closed.
    if (FHandle && ::IsWindow(FHandle)) {
        ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
        ::DestroyWindow(FHandle);
    }
    // Deleted after the window, because the controls use the font for as long as they exist.
    if (FFont) ::DeleteObject(FFont);
    if (frmMain == this) frmMain = nullptr;
}

HWND TfrmMain::Handle() const { return FHandle; }

// The two popups belong to mnuMain once appended, and mnuMain to the window, so destroying the
// window frees all three. The entries' identifiers start at 201, clear of the components' 101 to
// 111, which lets Command tell them apart by number alone.
void TfrmMain::CreateMenu()
{
    mnuFile = ::CreatePopupMenu();
    ::AppendMenuW(mnuFile, MF_STRING, mnuReplace, L"&Swapster");
    ::AppendMenuW(mnuFile, MF_STRING, mnuPreview, L"Pre&view...");
    ::AppendMenuW(mnuFile, MF_STRING, mnuUndo, L"&Undo last run");
    ::AppendMenuW(mnuFile, MF_SEPARATOR, 0, nullptr); // N1
    ::AppendMenuW(mnuFile, MF_STRING, mnuExit, L"&Exit");
    mnuHelp = ::CreatePopupMenu();
    ::AppendMenuW(mnuHelp, MF_STRING, mnuHomepage, L"&Homepage");
    ::AppendMenuW(mnuHelp, MF_STRING, mnuEmail, L"&E-mail");
    ::AppendMenuW(mnuHelp, MF_SEPARATOR, 0, nullptr); // N2
    ::AppendMenuW(mnuHelp, MF_STRING, mnuAbout, L"&About");
    mnuMain = ::CreateMenu();
    ::AppendMenuW(mnuMain, MF_POPUP, reinterpret_cast<UINT_PTR>(mnuFile), L"&File");
    ::AppendMenuW(mnuMain, MF_POPUP, reinterpret_cast<UINT_PTR>(mnuHelp), L"&Help");
}

void TfrmMain::CreateComponents()
{
    const auto scaled = [this](int pixels) { return ::MulDiv(pixels, FDpi, 96); };
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    for (const TComponent& c : Components) {
        // The height given to a drop-down list at creation takes in its open part: 19 + 200 = 219
        // design pixels for the drive list. The height of the closed box is set further down.
        const int height = c.Id == IdDrives ? c.Height + DriveListHeight : c.Height;
        const HWND control = ::CreateWindowExW(c.ExStyle, c.Kind, c.Caption, c.Style, scaled(c.Left), scaled(c.Top),
                                               scaled(c.Width), scaled(height), FHandle,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.Id)), instance, nullptr);
        if (!control) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    }
    const auto component = [this](int id) { return ::GetDlgItem(FHandle, id); };
    const HWND drives = component(IdDrives);
    const HWND directories = component(IdDirectories);
    const HWND files = component(IdFiles);
    txtRemove = component(IdRemove);
    lblRemove = component(IdRemoveLabel);
    txtMask = component(IdMask);
    lblMask = component(IdMaskLabel);
    cmdOK = component(IdOK);
    lblReplace = component(IdReplaceLabel);
    txtReplace = component(IdReplace);
    chkBackup = component(IdBackup);
    ::SendMessageW(txtMask, EM_LIMITTEXT, MaskLength, 0);
    // The labels go beneath their siblings, where WS_CLIPSIBLINGS keeps them from painting over a
    // box. They are no tab stops, so the move leaves the Tab order as it is.
    for (const HWND label : {lblRemove, lblReplace, lblMask})
        ::SetWindowPos(label, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The drive list's box takes the designed height, whatever the font makes
    // it, by the height of its selection field: the box is the field's height
    // as set plus its borders (read back, wine gives two pixels more than was
    // set, so the value read is never the base), and a second pass mends
    // borders other than DriveBoxBorders.
    const int designed = scaled(Components[0].Height);
    // With 19 designed, the field starts at 13. If the borders take 8, the box reads 21, field
    // becomes 13 + (19 - 21) = 11, and the second pass reads 19 and stops. Three passes are the
    // limit, so a control that never settles cannot hold up the start.
    for (int field = designed - DriveBoxBorders, pass = 0; pass < 3; ++pass) {
        ::SendMessageW(drives, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        RECT box;
        ::GetWindowRect(drives, &box);
        if (box.bottom - box.top == designed) break;
        field += designed - (box.bottom - box.top);
    }
    // The list objects are made before the controls are subclassed, because ComponentProc uses
    // dirFiles without testing it.
    drvFiles = std::make_unique<TDriveComboBox>(drives);
    dirFiles = std::make_unique<TDirectoryListBox>(directories, scaled(DirectoryRowHeight));
    filFiles = std::make_unique<TFileListBox>(files, scaled(FileRowHeight));
    // Keys that a dialog box would give to its components.
    for (const HWND control : {txtRemove, txtReplace, directories, cmdOK})
        ::SetWindowSubclass(control, ComponentProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void TfrmMain::cmdOKClick(HWND) { FCommands.Replace(); }

// Serves the search box and the mask alike: the enable rule depends on both, so a change in either
// has it worked out again.
void TfrmMain::txtRemoveChange(HWND) { FCommands.SearchOrMaskChanged(); }

void TfrmMain::mnuExitClick(HWND) { Application->Terminate(); }

void TfrmMain::mnuAboutClick(HWND) { FCommands.About(); }

void TfrmMain::mnuHomepageClick(HWND) { FCommands.OpenHomepage(); }

void TfrmMain::mnuEmailClick(HWND) { FCommands.OpenEmail(); }

void TfrmMain::mnuPreviewClick(HWND) { FCommands.Preview(); }

void TfrmMain::mnuUndoClick(HWND) { FCommands.UndoLastRun(); }

void TfrmMain::mnuFileClick(HWND) { FCommands.FileMenuOpening(); }

void TfrmMain::FormCreate(HWND)
{
    const std::wstring current = CurrentDirectory();
    // A colon in second place marks a drive path: "D:\work" gives 'D', while a network path such
    // as "\\server\share", or an empty one, gives 'C'. The size is tested first, so that
    // current[1] is there to read.
    const bool onDrive = current.size() > 1 && current[1] == L':';
    drvFiles->SetDrive(onDrive ? static_cast<char>(current[0]) : 'C');
}

void TfrmMain::FormActivate(HWND) { FCommands.WindowActivated(); }

AnsiString TfrmMain::SearchText() const { return WindowText(txtRemove); }

AnsiString TfrmMain::ReplaceText() const { return WindowText(txtReplace); }

AnsiString TfrmMain::MaskText() const { return WindowText(txtMask); }

bool TfrmMain::BackupsChecked() const { return ::SendMessageW(chkBackup, BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool TfrmMain::ButtonEnabled() const { return ::IsWindowEnabled(cmdOK); }

void TfrmMain::SetButtonEnabled(bool enabled) { ::EnableWindow(cmdOK, enabled); }

void TfrmMain::SetMenuEntryEnabled(bool enabled)
{
    ::EnableMenuItem(mnuFile, mnuReplace, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TfrmMain::SetUndoEntryEnabled(bool enabled)
{
    ::EnableMenuItem(mnuFile, mnuUndo, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TfrmMain::SetPreviewEntryEnabled(bool enabled)
{
    ::EnableMenuItem(mnuFile, mnuPreview, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TfrmMain::CheckDirectory() { dirFiles->CheckDirectory(); }

TFileList& TfrmMain::FileList() { return *filFiles; }

void TfrmMain::ShowMessage(const AnsiString& text, const AnsiString& caption)
{
    ::MessageBoxW(Application->Handle(), Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
}

bool TfrmMain::AskYesNo(const AnsiString& text, const AnsiString& caption)
{
    // Only the Yes button counts as agreement; a box that could not be shown returns 0 and so
    // means no.
    return ::MessageBoxW(Application->Handle(), Widen(text).c_str(), Widen(caption).c_str(),
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TfrmMain::OpenAddress(const AnsiString& address)
{
    ::ShellExecuteW(Application->Handle(), L"open", Widen(address).c_str(), L"", L"", SW_SHOWDEFAULT);
}

void TfrmMain::RunStarting()
{
    // Disabling the button takes the focus away from it; it comes back, so
    // that the next key goes where the user left it.
    FFocused = ::GetFocus();
}

void TfrmMain::RunEnded()
{
    // The control may have been destroyed or disabled since RunStarting, so both are tested before
    // it gets the focus. A null FFocused, when no control of this thread had the focus, leaves the
    // focus alone.
    if (FFocused && ::IsWindow(FFocused) && ::IsWindowEnabled(FFocused)) ::SetFocus(FFocused);
    FFocused = nullptr;
}

std::unique_ptr<TRunView> TfrmMain::ShowRun() { return std::make_unique<TRunProgress>(FHandle, FFont); }

// The preview lives on the stack: ShowModal runs its own message loop and comes back when the
// preview is closed, and the destructor then takes its window away.
void TfrmMain::ShowPreview(const TPreviewSettings& settings)
{
    TfrmPreview preview(settings, FHandle, FFont);
    preview.ShowModal();
}

void TfrmMain::Command(UINT id, UINT code, HWND control)
{
    switch (id) {
    case IdOK:
        if (code == BN_CLICKED) cmdOKClick(cmdOK);
        break;
    case IDOK:
        // Enter: it presses the focused button, and no other.
        if (::GetFocus() == cmdOK && ::IsWindowEnabled(cmdOK)) cmdOKClick(cmdOK);
        break;
    // The replacement box has no case of its own, since its text plays no part in the enable rule;
    // its notifications reach the default branch and match no entry there.
    case IdRemove:
    case IdMask:
        if (code == EN_CHANGE) txtRemoveChange(control);
        break;
    case IdDrives:
        drvFiles->Notified(code);
        break;
    case IdDirectories:
        if (code == LBN_DBLCLK) dirFiles->OpenSelected();
        break;
    default: {
        // The menu's entries, each with its handler.
        using THandler = void (TfrmMain::*)(HWND);
        static const std::pair<UINT, THandler> entries[] = {
            {mnuReplace, &TfrmMain::cmdOKClick},        {mnuPreview, &TfrmMain::mnuPreviewClick},
            {mnuUndo, &TfrmMain::mnuUndoClick},         {mnuExit, &TfrmMain::mnuExitClick},
            {mnuHomepage, &TfrmMain::mnuHomepageClick}, {mnuEmail, &TfrmMain::mnuEmailClick},
            {mnuAbout, &TfrmMain::mnuAboutClick},
        };
        // An identifier outside the table, such as the backup box's, does nothing. A greyed entry
        // sends no WM_COMMAND, so the states set by the SetMenuEntryEnabled family are enough to
        // block a command from the menu.
        for (const auto& [entry, handler] : entries)
            if (id == entry) (this->*handler)(nullptr);
        break;
    }
    }
}

LRESULT TfrmMain::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        Application->HandleMessage([&] { Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); });
        return 0;
    case WM_INITMENUPOPUP:
        // wParam is the popup about to open. The File menu's entries are brought up to date here,
        // just before they show; the Help menu has none that change.
        if (reinterpret_cast<HMENU>(wParam) == mnuFile) Application->HandleMessage([this] { mnuFileClick(nullptr); });
        return 0;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // The list box asks for this while it is being created, before dirFiles exists, so the
        // height comes from the layout and not from the object.
        if (item->CtlID == IdDirectories) item->itemHeight = ::MulDiv(DirectoryRowHeight, FDpi, 96);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The null tests matter during CreateComponents, when the list boxes exist and their
        // objects do not yet.
        if (item->CtlID == IdDirectories && dirFiles) dirFiles->Draw(*item);
        if (item->CtlID == IdFiles && filFiles) filFiles->Draw(*item);
        return TRUE;
    }
    // On the way out the focused child is remembered, and on the way in it gets the focus back.
    // The directory check is posted, so that it runs after the activation is complete. A non-zero
    // high word means a minimized window, which needs neither.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(FHandle, focus)) FLastFocus = focus;
        } else if (!HIWORD(wParam)) {
            // A window that is not a dialog box puts the focus back itself.
            if (FLastFocus && ::IsWindowEnabled(FLastFocus)) ::SetFocus(FLastFocus);
            ::PostMessageW(FHandle, CheckDirectoryMessage, 0, 0);
        }
        return 0;
    case CheckDirectoryMessage:
        // Another window, such as a message box, may have become active before the posted message
        // arrives. The check is then dropped, and the next activation posts a new one.
        if (::GetActiveWindow() == FHandle) Application->HandleMessage([this] { FormActivate(FHandle); });
        return 0;
    case WM_SETCURSOR:
        // A non-null cursor is set for the whole window: TRUE ends the processing, so a child,
        // which asks its parent first, does not set its own. With null the usual cursors apply.
        if (const HCURSOR cursor = TRunProgress::RunCursor()) {
            ::SetCursor(cursor);
            return TRUE;
        }
        break;
    // WM_CLOSE has no case, so DefWindowProcW destroys the window, which leads here and ends the
    // program's message loop.
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(FHandle, message, wParam, lParam);
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object is tied to the window at WM_NCCREATE, since Message needs FHandle for messages
    // that come before CreateWindowExW returns.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->FHandle = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    // Messages sent before WM_NCCREATE, or after the destructor has cleared the user data, find no
    // object and get the default treatment.
    if (auto* form = reinterpret_cast<TfrmMain*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return form->Message(message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Stands in front of the two multi-line boxes, the directory list and the button, with the form in
// data. What it does not answer itself goes on to the control's own procedure.
LRESULT CALLBACK TfrmMain::ComponentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data)
{
    auto* form = reinterpret_cast<TfrmMain*>(data);
    switch (message) {
    case WM_GETDLGCODE: {
        // The control's own answer is the base, and only single bits are changed, so that keys not
        // named here work as the control wants.
        LRESULT code = ::DefSubclassProc(window, message, wParam, lParam);
        // Tab moves on from the multi-line boxes and Escape does nothing there,
        // as in a dialog box; Enter on a directory opens it.
        if ((window == form->txtRemove || window == form->txtReplace) && KeyDown(lParam, {VK_TAB, VK_ESCAPE}))
            code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        // Without this, dialog key handling would turn Enter into IDOK; claimed here, it arrives
        // below as WM_KEYDOWN.
        if (window == form->dirFiles->Handle() && KeyDown(lParam, {VK_RETURN})) code |= DLGC_WANTALLKEYS;
        // The focused button is the one that Enter presses.
        if (window == form->cmdOK && ::GetFocus() == window)
            code = (code & ~static_cast<LRESULT>(DLGC_UNDEFPUSHBUTTON)) | DLGC_DEFPUSHBUTTON;
        return code;
    }
    case WM_KEYDOWN:
        if (window == form->dirFiles->Handle() && wParam == VK_RETURN) {
            Application->HandleMessage([form] { form->dirFiles->OpenSelected(); });
            return 0;
        }
        break;
    // A subclass has to be taken off before its window is gone, and this is the last message the
    // window gets.
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, ComponentProc, id);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focused button shows as the default one.
        if (window == form->cmdOK)
            ::SendMessageW(window, BM_SETSTYLE, message == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}
