// The Win32 drive, directory and file lists over Windows paths, under wine:
// the rows from the drive's root down, a directory that cannot be entered
// left for its nearest parent (on a drive that is not there, not left at
// all), each drive keeping the directory last chosen on it, and a directory
// deeper than MAX_PATH.
#include "win/DirectoryListBox.h"
#include "win/DriveComboBox.h"
#include "win/FileListBox.h"

#include "text/Exception.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace {

// The lists on components of a hidden window, linked as in the main window,
// over a directory holding top\inner and a file.
class ListsTest : public testing::Test {
protected:
    void SetUp() override
    {
        FOwner = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(FOwner, nullptr);
        // Just after wine's server starts, its mount manager may not have told
        // every drive yet: the list is made once the directory's drive is known.
        const DWORD letter = 1u << (std::toupper(static_cast<unsigned char>(dir.Path()[0])) - 'A');
        for (int wait = 0; wait < 100 && !(::GetLogicalDrives() & letter); ++wait) ::Sleep(100);
        drives = std::make_unique<TDriveComboBox>(Component(L"COMBOBOX", CBS_DROPDOWNLIST));
        directories = std::make_unique<TDirectoryListBox>(Component(L"LISTBOX", LBS_OWNERDRAWFIXED), 16);
        files = std::make_unique<TFileListBox>(Component(L"LISTBOX", LBS_OWNERDRAWFIXED | LBS_NODATA), 13);
        drives->SetDirList(directories.get());
        directories->SetFileList(files.get());
        dir.MakeDirectory("top\\inner");
        dir.Write("file.htm", "x");
    }
    void TearDown() override { ::DestroyWindow(FOwner); }

    // The row selected in the directory list, and how many rows it has.
    LRESULT Selected() const { return ::SendMessageW(directories->Handle(), LB_GETCURSEL, 0, 0); }
    LRESULT Rows() const { return ::SendMessageW(directories->Handle(), LB_GETCOUNT, 0, 0); }
    // Opens the directory list's row at index as Enter does.
    void Open(LRESULT index)
    {
        ::SendMessageW(directories->Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        directories->OpenSelected();
    }

    // Made first, so that the working directory has left it before it goes.
    const TemporaryDirectory dir;
    const TWorkingDirectoryGuard workingDirectory;
    std::unique_ptr<TDriveComboBox> drives;
    std::unique_ptr<TDirectoryListBox> directories;
    std::unique_ptr<TFileListBox> files;

private:
    HWND Component(const wchar_t* kind, DWORD style)
    {
        return ::CreateWindowExW(0, kind, L"", WS_CHILD | WS_VSCROLL | style, 0, 0, 200, 200, FOwner, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    }

    HWND FOwner = nullptr;
};

char Upper(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

// The drive's root, then one row per part of the path.
LRESULT Depth(const AnsiString& path)
{
    LRESULT depth = 0;
    for (std::size_t i = 3; i < path.size(); ++i) depth += path[i] == '\\';
    return depth + 1;
}

TEST_F(ListsTest, RowsRunFromTheDrivesRootToTheSubdirectoriesAndEachOpensItsDirectory)
{
    directories->SetDirectory(dir / "top\\..\\top\\");
    EXPECT_EQ(directories->Directory(), dir / "top");
    EXPECT_EQ(files->Directory(), dir / "top");
    EXPECT_EQ(WorkingDirectory(), dir / "top");
    EXPECT_EQ(Selected(), Depth(dir / "top"));
    ASSERT_EQ(Rows(), Depth(dir / "top") + 2);

    Open(Rows() - 1);
    EXPECT_EQ(directories->Directory(), dir / "top\\inner");
    EXPECT_EQ(files->Items().Count(), 0u);
    Open(Depth(dir.Path()));
    EXPECT_EQ(directories->Directory(), dir.Path());
    ASSERT_EQ(files->Items().Count(), 1u);
    EXPECT_EQ(files->Items().Strings(0), "file.htm");
    Open(0);
    EXPECT_EQ(directories->Directory(), dir.Path().substr(0, 3));
    EXPECT_EQ(Selected(), 0);
}

// A directory deeper than MAX_PATH is entered and listed like any other.
TEST_F(ListsTest, ADirectoryDeeperThanMaxPathIsEnteredAndListed)
{
    const AnsiString part(120, 'd');
    const AnsiString deep = part + "\\" + part + "\\" + part;
    dir.MakeDirectory(deep);
    dir.Write(deep + "\\deep.htm", "x");
    directories->SetDirectory(dir / deep);
    EXPECT_EQ(directories->Directory(), dir / deep);
    EXPECT_EQ(files->Directory(), dir / deep);
    EXPECT_EQ(Selected(), Depth(dir / deep));
    ASSERT_EQ(files->Items().Count(), 1u);
    EXPECT_EQ(files->Items().Strings(0), "deep.htm");
}

// The file list box holds no strings: its rows come from the message loop
// as the directory is read, and a typed letter selects the next name that
// starts with it, as in a list box of strings.
TEST_F(ListsTest, TheFileRowsComeFromTheMessageLoopAndALetterSelectsTheNextNameWithIt)
{
    for (const char* name : {"apple.htm", "Banana.htm", "berry.htm", "cherry.htm"}) dir.Write(name, "x");
    directories->SetDirectory(dir.Path());
    for (int wait = 0; wait < 600 && !files->Listed(); ++wait) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    ASSERT_TRUE(files->Listed());
    const HWND list = files->Handle();
    EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
    const struct {
        wchar_t typed;
        LRESULT selected;
    } cases[] = {
        // clang-format off
        {L'b', 1},  // Banana.htm
        {L'B', 2},  // berry.htm
        {L'b', 1},  // back round to Banana.htm
        {L'z', 1},  // no name: the selection stays
        {L'F', 4},  // file.htm
        {L'a', 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        ::SendMessageW(list, WM_CHAR, c.typed, 0);
        EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), c.selected) << static_cast<char>(c.typed);
    }
    EXPECT_EQ(files->Items().Strings(1), "Banana.htm");
}

TEST_F(ListsTest, ADirectoryThatCannotBeEnteredLeavesTheListsOnItsNearestParentAndThrows)
{
    const struct {
        const char* name;
        const char* parent;
    } cases[] = {
        // clang-format off
        {"gone",               ""},
        {"gone\\deeper\\still", ""},
        {"top\\gone",          "top"},
        {"file.htm",           ""},
        {"file.htm\\below",    ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        directories->SetDirectory(dir / "top\\inner");
        const AnsiString parent = *c.parent ? dir / c.parent : dir.Path();
        try {
            directories->SetDirectory(dir / c.name);
            ADD_FAILURE() << "chosen";
        } catch (const Exception& e) {
            const AnsiString named = "Cannot open directory \"" + dir / c.name + "\": ";
            EXPECT_EQ(e.Message().substr(0, named.size()), named);
            EXPECT_GT(e.Message().size(), named.size()) << "no reason";
        }
        EXPECT_EQ(directories->Directory(), parent);
        EXPECT_EQ(files->Directory(), parent);
        EXPECT_EQ(Selected(), Depth(parent));
    }
}

TEST_F(ListsTest, OnADriveThatIsNotThereTheListsStayWhereTheyWere)
{
    const DWORD present = ::GetLogicalDrives();
    char missing = 0;
    for (char letter = 'Y'; letter > 'D' && !missing; --letter)
        if (!(present & (1u << (letter - 'A')))) missing = letter;
    ASSERT_NE(missing, 0) << "every letter is a drive";
    directories->SetDirectory(dir.Path());
    EXPECT_THROW(directories->SetDirectory(AnsiString(1, missing) + ":\\sub"), Exception);
    EXPECT_EQ(directories->Directory(), dir.Path());
    EXPECT_EQ(files->Directory(), dir.Path());
    EXPECT_EQ(drives->Drive(), Upper(dir.Path()[0]));
}

TEST_F(ListsTest, EachDriveKeepsTheDirectoryLastChosenOnIt)
{
    directories->SetDirectory(dir / "top");
    const char home = Upper(dir.Path()[0]);
    EXPECT_EQ(drives->Drive(), home);
    // Another drive whose root is there (wine's Z: at least).
    char other = 0;
    for (char letter = 'Z'; letter >= 'A' && !other; --letter) {
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        const DWORD attributes = ::GetFileAttributesW(root);
        if (letter != home && (::GetLogicalDrives() & (1u << (letter - 'A'))) &&
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            other = letter;
    }
    if (!other) GTEST_SKIP() << "no other drive";
    // Either case selects the drive.
    drives->SetDrive(static_cast<char>(other - 'A' + 'a'));
    EXPECT_EQ(drives->Drive(), other);
    EXPECT_EQ(directories->Directory()[0], other);
    drives->SetDrive(home);
    EXPECT_EQ(directories->Directory(), dir / "top");
    EXPECT_EQ(drives->Drive(), home);
}

} // namespace
