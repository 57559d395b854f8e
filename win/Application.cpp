#include "win/Application.h"

#include "win/WideText.h"

#include <commctrl.h>

#include <utility>

TApplication* Application = nullptr;

TApplication::TApplication(HINSTANCE instance) : FInstance(instance) { Application = this; }

TApplication::~TApplication()
{
    if (FDestroyMainForm) FDestroyMainForm();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
}

HINSTANCE TApplication::Instance() const { return FInstance; }

AnsiString TApplication::Title() const { return FTitle; }

void TApplication::SetTitle(const AnsiString& title) { FTitle = title; }

void TApplication::Run()
{
    if (!FTerminated && !FEscaped && FMainForm) {
        ::ShowWindow(FMainForm, SW_SHOWNORMAL);
        ::UpdateWindow(FMainForm);
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            // F10 as it is let go activates the menu bar, whichever component has
            // the focus: some (the drop-down list) keep the key from the window.
            if ((message.message == WM_KEYUP || message.message == WM_SYSKEYUP) && message.wParam == VK_F10 &&
                !(::GetKeyState(VK_SHIFT) & 0x8000) && ::IsWindow(FMainForm) && ::IsWindowEnabled(FMainForm)) {
                ::SendMessageW(FMainForm, WM_SYSCOMMAND, SC_KEYMENU, 0);
                continue;
            }
            // Tab, Alt and a marked letter, Enter and Escape as in a dialog box.
            if (::IsWindow(FMainForm) && ::IsDialogMessageW(FMainForm, &message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (FEscaped) std::rethrow_exception(std::exchange(FEscaped, nullptr));
}

void TApplication::Terminate()
{
    FTerminated = true;
    ::PostQuitMessage(0);
}

bool TApplication::Terminated() const { return FTerminated; }

bool TApplication::FailureEscaped() const { return static_cast<bool>(FEscaped); }

HWND TApplication::Handle() const { return FMainForm; }

void TApplication::ShowException(const Exception& e, HWND owner)
{
    ::MessageBoxW(owner ? owner : Handle(), Widen(e.Message()).c_str(), Widen(Title()).c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::HandleMessage(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const Exception& e) {
        ShowException(e);
    } catch (...) {
        // A C++ failure cannot unwind through the system's frames: the loop
        // ends and Run throws it, so it reaches the program's last resort.
        if (!FEscaped) FEscaped = std::current_exception();
        ::PostQuitMessage(0);
    }
}
