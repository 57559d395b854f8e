// The walk of a tree on Windows: junctions and directory links are named,
// never entered.
#include "files/TreeWalk.h"

#include "support/TemporaryDirectory.h"
#include "text/win32/Utf16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <winioctl.h>

namespace {

std::wstring Plain(const AnsiString& path)
{
    std::wstring wide;
    EXPECT_TRUE(ToUtf16(path, wide));
    return wide;
}

std::wstring Wide(const AnsiString& path) { return L"\\\\?\\" + Plain(path); }

DWORD AttributesOf(const AnsiString& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

// Makes name a junction (a mount point) to target, both whole paths; false
// where the system makes none.
bool MakeJunction(const std::wstring& name, const std::wstring& target)
{
    if (!::CreateDirectoryW(name.c_str(), nullptr)) return false;
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target;
    // The mount point's reparse data: the tag, then the substitute and the
    // print name, each ended by a NUL.
    std::vector<unsigned char> data(8 + 8 + (substitute.size() + 1 + target.size() + 1) * sizeof(wchar_t));
    const auto put16 = [&data](std::size_t at, std::size_t value) {
        data[at] = static_cast<unsigned char>(value & 0xff);
        data[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, 4);
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, target.size() * sizeof(wchar_t));
    std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), target.c_str(),
                (target.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                        nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    return made;
}

// What a walk of a tree tells, one line each.
class TWalkLines : public TTreeVisitor {
public:
    std::vector<std::string> told;

    bool Visit(const TDirectory&, const TDirectory*, const AnsiString&, const AnsiString& relative) override
    {
        told.push_back("visit " + relative);
        return true;
    }
    void NotEntered(const AnsiString& relative, const AnsiString& why) override { told.push_back(relative + ": " + why); }
    void Failed(const Exception& error) override { told.push_back("error " + error.Message()); }
};

// A junction or a directory link in a tree is named and never entered, one
// to a folder outside it as one inside it.
TEST(Win32Files, WalkOfATreeEntersNoJunctionNorDirectoryLink)
{
    TemporaryDirectory outside;
    outside.Write("theirs.htm", "old");
    TemporaryDirectory dir;
    dir.MakeDirectory("blog\\2024");
    const bool junction = MakeJunction(Wide(dir / "blog\\away"), Plain(outside.Path()));
    const bool link = ::CreateSymbolicLinkW(Wide(dir / "inside").c_str(), Wide(dir / "blog").c_str(),
                                            SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2) &&
                      AttributesOf(dir / "inside") != INVALID_FILE_ATTRIBUTES;
    if (!junction && !link) GTEST_SKIP() << "no junctions nor directory links here";
    TWalkLines lines;
    WalkTree(TDirectory(dir.Path()), {}, lines);
    std::vector<std::string> expected = {"visit ", "visit blog", "visit blog\\2024"};
    if (junction) expected.push_back("blog\\away: link to a directory, not entered");
    if (link) expected.push_back("inside: link to a directory, not entered");
    EXPECT_EQ(lines.told, expected);
}

} // namespace
