// The Win32 progress box as it is drawn, under wine on a display (see
// window-under-wine.sh): the files done and the name in hand on lines of
// their own.
#include "win/RunProgress.h"

#include "support/ScopedOverride.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TLabel {
    std::wstring text;
    RECT place;
    LONG style;
};

BOOL CALLBACK AddLabel(HWND control, LPARAM labels)
{
    wchar_t kind[16] = L"";
    ::GetClassNameW(control, kind, 16);
    if (lstrcmpiW(kind, L"Static") != 0) return TRUE;
    wchar_t text[256] = L"";
    ::GetWindowTextW(control, text, 256);
    TLabel label{text, {}, ::GetWindowLongW(control, GWL_STYLE)};
    ::GetWindowRect(control, &label.place);
    reinterpret_cast<std::vector<TLabel>*>(labels)->push_back(label);
    return TRUE;
}

// The height of a line of text in font.
int LineHeight(HFONT font)
{
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(screen, font);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

TEST(RunProgress, ShowsTheFilesDoneAndTheNameInHandOnLinesOfTheirOwn)
{
    const TScopedOverride<std::chrono::milliseconds> noDelay(RunProgressDelay, std::chrono::milliseconds(0));
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                                         nullptr, ::GetModuleHandleW(nullptr), nullptr);
    LOGFONTW design = {};
    design.lfHeight = -11;
    lstrcpynW(design.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
    const HFONT font = ::CreateFontIndirectW(&design);
    {
        TRunProgress progress(owner, font);
        progress.FileStarting(47, 4000);
        progress.EntryRead(47, "f0047.htm");
        const HWND box = ::FindWindowW(L"TRunProgress", nullptr);
        ASSERT_NE(box, nullptr) << "no progress box";
        std::vector<TLabel> labels;
        ::EnumChildWindows(box, AddLabel, reinterpret_cast<LPARAM>(&labels));
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].text, L"47 of 4,000 files done");
        EXPECT_EQ(labels[1].text, L"f0047.htm");
        EXPECT_LE(labels[0].place.bottom, labels[1].place.top) << "the lines overlap";
        for (const TLabel& label : labels)
            EXPECT_GE(label.place.bottom - label.place.top, LineHeight(font)) << "too low for its line";
        // A long name is cut with an ellipsis on its own line, never wrapped out of sight.
        EXPECT_EQ(labels[1].style & SS_ELLIPSISMASK, SS_ENDELLIPSIS);

        // Cancel says at once that the run is stopping, its button off.
        ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(progress.Cancelled());
        labels.clear();
        ::EnumChildWindows(box, AddLabel, reinterpret_cast<LPARAM>(&labels));
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].text, L"Stopping\u2026");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, IDCANCEL)));
    }
    ::DeleteObject(font);
    ::DestroyWindow(owner);
}

} // namespace
