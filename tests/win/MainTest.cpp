// The Win32 window as it is drawn, in the test's own process under wine on a
// display (see window-under-wine.sh): what only the drawn controls show, the
// font in use, the drive list's height and the mask box's border.
#include "win/Application.h"
#include "win/DesignFont.h"
#include "win/Main.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Scaled(int pixels) { return ::MulDiv(pixels, ScreenDpi(), 96); }

// Handles the waiting messages until none has come for a while, so that
// everything shown is drawn.
void Settle()
{
    for (DWORD quiet = ::GetTickCount(); ::GetTickCount() - quiet < 300;) {
        MSG message;
        if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::Sleep(10);
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        quiet = ::GetTickCount();
    }
}

// The face of the font that control draws its text in, as the system chose it.
std::wstring FaceInUse(HWND control)
{
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old = ::SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = L"";
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return face;
}

// Where control stands in its parent's client area.
RECT PlaceOf(HWND control)
{
    RECT place;
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The program's window, shown and drawn, for the whole suite.
class MainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FApplication = new TApplication(::GetModuleHandleW(nullptr));
        Application->Initialize();
        Application->SetTitle("Swapster");
        Application->CreateForm(frmMain);
        ::ShowWindow(frmMain->Handle(), SW_SHOWNORMAL);
        ::UpdateWindow(frmMain->Handle());
        Settle();
    }
    static void TearDownTestSuite()
    {
        delete FApplication;
        FApplication = nullptr;
    }

private:
    static TApplication* FApplication;
};

TApplication* MainWindowTest::FApplication = nullptr;

TEST_F(MainWindowTest, EveryComponentDrawsInTheDesignedFontWhereItIsInstalled)
{
    if (!FontPresent(L"MS Sans Serif")) GTEST_SKIP() << "MS Sans Serif is not installed";
    for (const HWND control : {frmMain->drvFiles->Handle(), frmMain->dirFiles->Handle(), frmMain->filFiles->Handle(),
                               frmMain->txtRemove, frmMain->lblRemove, frmMain->txtMask, frmMain->lblMask,
                               frmMain->cmdOK, frmMain->lblReplace, frmMain->txtReplace, frmMain->chkBackup}) {
        EXPECT_EQ(FaceInUse(control), L"MS Sans Serif") << ::GetDlgCtrlID(control);
        LOGFONTW font = {};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -Scaled(11)) << ::GetDlgCtrlID(control);
    }
}

// The closed drive list stands over the directory list with the designed
// height, whatever height the system gives a drop-down list of that font.
TEST_F(MainWindowTest, DriveListHasTheDesignedHeight)
{
    const RECT drives = PlaceOf(frmMain->drvFiles->Handle());
    EXPECT_EQ(drives.top, Scaled(8));
    EXPECT_EQ(drives.bottom - drives.top, Scaled(19));
    EXPECT_LE(drives.bottom, PlaceOf(frmMain->dirFiles->Handle()).top);
}

// The "Mask:" label's designed rows reach the mask box's top border: however
// often the label is drawn again, that border row stays the box's own.
TEST_F(MainWindowTest, MaskLabelNeverPaintsOverTheMaskBoxBorder)
{
    const RECT box = PlaceOf(frmMain->txtMask);
    ASSERT_LE(PlaceOf(frmMain->lblMask).top, box.top);
    ::RedrawWindow(frmMain->lblMask, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Settle();
    const HDC dc = ::GetDC(frmMain->Handle());
    const COLORREF border = ::GetPixel(dc, box.left + 2, box.top);
    EXPECT_NE(border, ::GetSysColor(COLOR_BTNFACE));
    std::wstring off;
    for (int x = box.left + 2; x < box.right - 2; ++x)
        if (::GetPixel(dc, x, box.top) != border) off += std::to_wstring(x) + L" ";
    ::ReleaseDC(frmMain->Handle(), dc);
    EXPECT_TRUE(off.empty()) << "row " << box.top
                             << " differs from the border at x = " << std::string(off.begin(), off.end());
}

} // namespace
