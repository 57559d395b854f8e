// The Win32 Preview window as it is drawn and driven through its controls,
// in the test's own process under wine on a display (see
// window-under-wine.sh): the list view's rows and tick boxes, the changes,
// a tick taken off, Replace and the outcomes, the Tab order and the layout
// as the window is resized.
#include "win/Application.h"
#include "win/Preview.h"

#include "commands/MainCommands.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// Handles the waiting messages until done says so or 20 s have gone.
bool HandleUntil(const std::function<bool()>& done)
{
    for (const DWORD start = ::GetTickCount(); ::GetTickCount() - start < 20000;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        ::Sleep(10);
    }
    return false;
}

// Handles the messages waiting now, and those they post in turn.
void HandlePending()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::wstring CellText(HWND list, int row, int column)
{
    wchar_t text[512] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<std::wstring> Column(HWND list, int column)
{
    std::vector<std::wstring> texts;
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) texts.push_back(CellText(list, row, column));
    return texts;
}

// The tick box of row: 0 none, 1 empty, 2 ticked.
int Tick(HWND list, int row)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >>
                            12);
}

void SetTick(HWND list, int row, int image)
{
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(image);
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

RECT PlaceOf(HWND control)
{
    RECT place;
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

class PreviewWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Application) {
            FApplication = new TApplication(::GetModuleHandleW(nullptr));
            Application->Initialize();
            Application->SetTitle("Swapster");
        }
    }
    static void TearDownTestSuite()
    {
        delete FApplication;
        FApplication = nullptr;
    }

    void SetUp() override
    {
        dir.Write("a.htm", "one\r\ntwo old\r\n");
        dir.Write("b.htm", "old old\n");
        dir.Write("c.dat", std::string("old\0", 4));
        preview = std::make_unique<TfrmPreview>(TPreviewSettings{dir.Path(), "old", "new", "*.*", false}, nullptr,
                                                static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        preview->Show();
        ASSERT_TRUE(HandleUntil([this] { return !preview->Preview().Filling() && preview->Preview().Count() == 3; }));
        HandlePending();
    }

    TemporaryDirectory dir, state;
    TScopedOverride<AnsiString> store{TMainCommands::StoreFolder, state.Path() + "\\undo"};
    std::unique_ptr<TfrmPreview> preview;

private:
    static TApplication* FApplication;
};

TApplication* PreviewWindowTest::FApplication = nullptr;

TEST_F(PreviewWindowTest, ListsTheFilesAndAnUntickedOneStaysAsItWas)
{
    const HWND list = preview->lstFiles;
    EXPECT_EQ(Column(list, TPreview::FileColumn), (std::vector<std::wstring>{L"a.htm", L"b.htm", L"c.dat"}));
    EXPECT_EQ(Column(list, TPreview::ReplacementsColumn), (std::vector<std::wstring>{L"1", L"2", L""}));
    EXPECT_EQ(CellText(list, 2, TPreview::NotesColumn), L"binary, left alone");
    EXPECT_EQ(Tick(list, 0), 2);
    EXPECT_EQ(Tick(list, 2), 0);
    // The first file is selected and shows its changes.
    EXPECT_EQ(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    wchar_t changes[256] = L"";
    ::GetWindowTextW(preview->txtChanges, changes, 256);
    std::wstring shown;
    for (const wchar_t* c = changes; *c; ++c)
        if (*c != L'\n') shown += *c == L'\r' ? L'\n' : *c;
    EXPECT_EQ(shown, L"Line 1\none\ntwo [-old-]{+new+}\n");

    // A tick taken off as a click or Space takes it; a binary file gets none.
    SetTick(list, 0, 1);
    EXPECT_FALSE(preview->Preview().File(0).ticked);
    SetTick(list, 2, 2);
    EXPECT_EQ(Tick(list, 2), 0);
    ASSERT_TRUE(::IsWindowEnabled(preview->cmdReplace));
    // The keyboard leaves the button as Replace turns it off, for Escape to close the window after.
    ::SetFocus(preview->cmdReplace);
    ::SendMessageW(preview->cmdReplace, BM_CLICK, 0, 0);
    HandlePending();
    EXPECT_EQ(::GetFocus(), preview->lstFiles);
    EXPECT_TRUE(preview->Preview().Replaced());
    EXPECT_EQ(Column(list, TPreview::OutcomeColumn), (std::vector<std::wstring>{L"left out", L"changed", L""}));
    wchar_t totals[128] = L"";
    ::GetWindowTextW(preview->lblTotals, totals, 128);
    EXPECT_STREQ(totals, L"Changed 1 file; 0 failed");
    EXPECT_FALSE(::IsWindowEnabled(preview->cmdReplace));
    // No tick changes after Replace.
    SetTick(list, 1, 1);
    EXPECT_EQ(Tick(list, 1), 2);
    EXPECT_EQ(dir.Read("a.htm"), "one\r\ntwo old\r\n");
    EXPECT_EQ(dir.Read("b.htm"), "new new\r\n");
}

TEST_F(PreviewWindowTest, TabGoesThroughListChangesAndButtonsAndTheWindowResizes)
{
    const HWND window = preview->Handle();
    // Cancel is off once the list is full, so the Tab key passes it by.
    const HWND order[] = {preview->lstFiles, preview->txtChanges, preview->chkSubfolders, preview->cmdReplace,
                          preview->cmdClose, preview->lstFiles};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_EQ(::GetNextDlgTabItem(window, order[i], FALSE), order[i + 1]) << i;

    for (const int grow : {0, 300}) {
        RECT frame;
        ::GetWindowRect(window, &frame);
        ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + grow, frame.bottom - frame.top + grow,
                       SWP_NOMOVE | SWP_NOZORDER);
        HandlePending();
        RECT client;
        ::GetClientRect(window, &client);
        const RECT list = PlaceOf(preview->lstFiles), changes = PlaceOf(preview->txtChanges);
        const RECT replace = PlaceOf(preview->cmdReplace), close = PlaceOf(preview->cmdClose);
        EXPECT_LE(list.bottom, changes.top);
        EXPECT_LE(changes.bottom, PlaceOf(preview->lblTotals).top);
        EXPECT_LE(PlaceOf(preview->lblTotals).bottom, close.top);
        EXPECT_LE(replace.right, close.left);
        EXPECT_LE(close.right, client.right);
        EXPECT_GT(close.right, client.right - 20) << "the buttons stay at the right edge";
        EXPECT_LE(close.bottom, client.bottom);
        EXPECT_GT(close.bottom, client.bottom - 20);
    }
}

} // namespace
