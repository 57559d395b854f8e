// A file that the read-only mark refuses is named with that reason, in the
// form of every file error. (Its POSIX side, the mode, is in ReplaceInFilesTest.)
#include "engine/ReplaceInFiles.h"

#include "files/EntryVector.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include "text/win32/Utf16.h"

namespace {

TEST(ReadOnlyReason, TheReadOnlyMarkIsTheReasonAndTheFileStaysAsItWas)
{
    TemporaryDirectory dir;
    dir.Write("readonly.txt", "text\r\n");
    dir.Write("other.txt", "text\r\n");
    std::wstring path;
    ASSERT_TRUE(ToUtf16(dir / "readonly.txt", path));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::vector<AnsiString> errors;
    TStringList workingList;
    ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"other.txt", "readonly.txt"}), "text", "new", true,
                   workingList, [&](const Exception& e) { errors.push_back(e.Message()); });
    EXPECT_EQ(errors, std::vector<AnsiString>{"Cannot create file \"readonly.txt\": the file is read-only"});
    EXPECT_EQ(dir.Read("readonly.txt"), "text\r\n");
    EXPECT_FALSE(dir.Exists("readonly.txt.BAK"));
    EXPECT_EQ(dir.Read("other.txt"), "new\r\n");
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
#endif
