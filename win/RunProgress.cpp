#include "win/RunProgress.h"

#include "win/Application.h"
#include "win/WideText.h"

#include <commctrl.h>

namespace {

const wchar_t BoxClass[] = L"TRunProgress";
constexpr int CancelId = IDCANCEL;

HCURSOR CurrentRunCursor = nullptr;

void SetRunCursor(HCURSOR cursor)
{
    CurrentRunCursor = cursor;
    ::SetCursor(cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW));
}

// Pixels of the design at 96 pixels per inch, on this screen.
int Scaled(int pixels)
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return ::MulDiv(pixels, dpi, 96);
}

} // namespace

TRunProgress::TRunProgress(HWND owner, HFONT font) : FOwner(owner), FFont(font)
{
    SetRunCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

TRunProgress::~TRunProgress()
{
    if (FBox) {
        // The window first, so that it becomes the active one as the box goes.
        ::EnableWindow(FOwner, TRUE);
        ::DestroyWindow(FBox);
    }
    SetRunCursor(nullptr);
}

bool TRunProgress::Ending() const { return FQuit || (Application && Application->FailureEscaped()); }

void TRunProgress::ShowError(const Exception& e)
{
    const HCURSOR runCursor = CurrentRunCursor;
    SetRunCursor(nullptr);
    // The run's cursor comes back however the box is left.
    struct TBack {
        HCURSOR Cursor;
        ~TBack() { SetRunCursor(Cursor); }
    } back{runCursor};
    if (Application) Application->ShowException(e, FBox ? FBox : FOwner);
}

bool TRunProgress::Cancelled() const { return FCancelled; }

HCURSOR TRunProgress::RunCursor() { return CurrentRunCursor; }

bool TRunProgress::ShowBox()
{
    if (!FBox) Create();
    if (!FBox) return false;
    Label();
    ::SendMessageW(FBar, PBM_SETRANGE32, 0, BarRange());
    ::SendMessageW(FBar, PBM_SETPOS, BarPosition(), 0);
    ::UpdateWindow(FBox);
    Pump();
    return true;
}

void TRunProgress::Label()
{
    ::SetWindowTextW(FDoneLabel, Widen(DoneText()).c_str());
    ::SetWindowTextW(FNameLabel, Widen(InHandText()).c_str());
}

void TRunProgress::Cancel()
{
    if (FCancelled) return;
    FCancelled = true;
    // Said at once: the run may take seconds more to stop (a large file's
    // last flush).
    ::EnableWindow(::GetDlgItem(FBox, CancelId), FALSE);
    Label();
    ::UpdateWindow(FBox);
}

void TRunProgress::Create()
{
    static const bool registered = [] {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = BoxProc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = BoxClass;
        return ::RegisterClassExW(&type) != 0;
    }();
    if (!registered) return;

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    RECT frame = {0, 0, Scaled(360), Scaled(104)};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT owner;
    ::GetWindowRect(FOwner, &owner);
    FBox = ::CreateWindowExW(exStyle, BoxClass, Widen(Application ? Application->Title() : "").c_str(), style,
                             owner.left + (owner.right - owner.left - width) / 2,
                             owner.top + (owner.bottom - owner.top - height) / 2, width, height, FOwner, nullptr,
                             ::GetModuleHandleW(nullptr), this);
    if (!FBox) return;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // A label of one line each: the count, then the name, which a long name
    // fills to an ellipsis.
    FDoneLabel = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, Scaled(12), Scaled(10),
                                   Scaled(336), Scaled(15), FBox, nullptr, instance, nullptr);
    FNameLabel = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_ENDELLIPSIS, Scaled(12),
                                   Scaled(25), Scaled(336), Scaled(15), FBox, nullptr, instance, nullptr);
    FBar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, Scaled(12), Scaled(46), Scaled(336),
                             Scaled(16), FBox, nullptr, instance, nullptr);
    // Not a default button: Enter, pressed to close the error boxes of a run,
    // must not cancel the rest of it.
    const HWND cancel =
        ::CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, Scaled(273), Scaled(72),
                          Scaled(75), Scaled(23), FBox, reinterpret_cast<HMENU>(CancelId), instance, nullptr);
    for (const HWND control : {FDoneLabel, FNameLabel, cancel})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), 0);
    // The run goes on while the box is up, which alone takes input.
    ::EnableWindow(FOwner, FALSE);
    ::ShowWindow(FBox, SW_SHOW);
    ::SetForegroundWindow(FBox);
    ::SetFocus(FBox);
    SetRunCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
}

void TRunProgress::Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The program is ending: the loop that waits for this gets it again.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            FQuit = true;
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

LRESULT CALLBACK TRunProgress::BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* progress = reinterpret_cast<TRunProgress*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == CancelId && progress) progress->Cancel();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && progress) progress->Cancel();
        return 0;
    case WM_CLOSE:
        if (progress) progress->Cancel();
        return 0;
    case WM_ACTIVATE:
        // The keyboard goes to the box itself, not to its button, so that Enter does nothing.
        if (LOWORD(wParam) != WA_INACTIVE) ::SetFocus(window);
        return 0;
    case WM_SETCURSOR:
        if (CurrentRunCursor) {
            ::SetCursor(CurrentRunCursor);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}
