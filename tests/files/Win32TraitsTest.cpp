// What a rewrite keeps of a file beyond its bytes: named streams, compression,
// encryption and owner. Wine has none of these, so the system's calls are
// given their results here (FileTraits::Calls) and what the run asks of them
// and does with their answers is checked.
#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/SaveSeam.h"
#include "files/win32/FileState.h"
#include "files/win32/FileTraits.h"
#include "files/win32/SystemReason.h"
#include "files/win32/TemporaryFile.h"
#include "text/Exception.h"
#include "text/win32/Utf16.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <windows.h>

namespace {

std::wstring Wide(const AnsiString& path)
{
    std::wstring wide;
    EXPECT_TRUE(ToUtf16(path, wide));
    return L"\\\\?\\" + wide;
}

// What the run asked of the calls.
struct TAsked {
    std::vector<std::wstring> copied;
    int compressed = 0;
    int owners = 0;
};

// Calls that answer as a file with streams would, on a volume that compresses
// and encrypts: each answer given, each question counted.
FileTraits::TCalls Given(TAsked& asked, std::vector<std::wstring> streams, DWORD copyError, DWORD ownerError,
                         DWORD compressError, bool encrypted)
{
    FileTraits::TCalls calls;
    calls.streams = [streams](void*, std::vector<std::wstring>& names) {
        names = streams;
        return true;
    };
    calls.copyStream = [&asked, copyError](const std::wstring& from, const std::wstring& to) {
        // The stream of the file read, to the same stream of the temporary.
        EXPECT_EQ(from.substr(from.find(L':', 7)), to.substr(to.find(L':', 7)));
        asked.copied.push_back(to.substr(to.find(L':', 7)));
        return copyError;
    };
    calls.compress = [&asked, compressError](void*) {
        ++asked.compressed;
        return compressError;
    };
    calls.encrypted = [encrypted](void*) { return encrypted; };
    calls.owner = [&asked, ownerError](void*, void*) {
        ++asked.owners;
        return ownerError;
    };
    return calls;
}

std::vector<AnsiString> RunOver(const TemporaryDirectory& dir)
{
    std::vector<AnsiString> errors;
    TStringList workingList;
    ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"a.htm"}), "old", "new", true, workingList,
                   [&](const Exception& e) { errors.push_back(e.Message()); });
    return errors;
}

TEST(Win32Traits, RewriteAndBackupKeepTheStreamsAndOwnerOrTheFileIsLeftAlone)
{
    const std::vector<std::wstring> streams = {L":Zone.Identifier:$DATA", L":notes:$DATA"};
    {
        SCOPED_TRACE("kept");
        TemporaryDirectory dir;
        dir.Write("a.htm", "old");
        TAsked asked;
        const TScopedOverride calls(FileTraits::Calls, Given(asked, streams, 0, 0, 0, false));
        EXPECT_TRUE(RunOver(dir).empty());
        EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
        EXPECT_EQ(dir.Read("a.htm.BAK"), "old\r\n");
        // Both streams to the backup, then to the new content; the owner of each.
        EXPECT_EQ(asked.copied, (std::vector<std::wstring>{streams[0], streams[1], streams[0], streams[1]}));
        EXPECT_EQ(asked.owners, 2);
        // Nothing here is compressed.
        EXPECT_EQ(asked.compressed, 0);
    }
    // clang-format off
    const struct {
        const char* name;
        DWORD copyError;
        DWORD ownerError;
        AnsiString reason;
    } refused[] = {
        {"a stream that cannot be copied", ERROR_ACCESS_DENIED, 0, "Cannot keep its named streams: " + SystemReason(ERROR_ACCESS_DENIED)},
        {"an owner the user may not give", 0, ERROR_INVALID_OWNER, "Cannot keep its owner: " + SystemReason(ERROR_INVALID_OWNER)},
    };
    // clang-format on
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        dir.Write("a.htm", "old");
        TAsked asked;
        const TScopedOverride calls(FileTraits::Calls, Given(asked, streams, c.copyError, c.ownerError, 0, false));
        // The backup is refused first, and the file with it.
        EXPECT_EQ(RunOver(dir), std::vector<AnsiString>{"Cannot write file \"a.htm.BAK\": " + c.reason});
        EXPECT_EQ(dir.Read("a.htm"), "old");
        EXPECT_FALSE(dir.Exists("a.htm.BAK"));
        EXPECT_TRUE(RunTemporaries(dir.Path()).empty());
    }
}

// A compressed file's new content is compressed, and an encrypted one's is
// made encrypted or refused: the attributes as the file was read are given.
TEST(Win32Traits, CompressedOrEncryptedFileIsKeptSoOrRefused)
{
    TemporaryDirectory dir;
    dir.Write("a.htm", "old");
    const HANDLE from =
        ::CreateFileW(Wide(dir / "a.htm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(from, INVALID_HANDLE_VALUE);
    // clang-format off
    const struct {
        const char* name;
        DWORD attributes;
        DWORD compressError;
        bool encrypted;
        int compressed;
        AnsiString error;
    } cases[] = {
        {"plain", FILE_ATTRIBUTE_ARCHIVE, 0, false, 0, ""},
        {"compressed", FILE_ATTRIBUTE_COMPRESSED, 0, false, 1, ""},
        {"compressed where the volume cannot", FILE_ATTRIBUTE_COMPRESSED, ERROR_INVALID_FUNCTION, false, 1,
         "Cannot write file \"a.htm\": Cannot keep its compression: " + SystemReason(ERROR_INVALID_FUNCTION)},
        {"encrypted, and so made", FILE_ATTRIBUTE_ENCRYPTED, 0, true, 0, ""},
        {"encrypted, but made in the clear", FILE_ATTRIBUTE_ENCRYPTED, 0, false, 0,
         "Cannot write file \"a.htm\": Cannot keep its encryption: " + SystemReason(ERROR_ENCRYPTION_FAILED)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAsked asked;
        const TScopedOverride calls(FileTraits::Calls, Given(asked, {}, 0, 0, c.compressError, c.encrypted));
        TTemporaryFile temporary(Wide(dir.Path()));
        ASSERT_EQ(temporary.Error(), 0u);
        AnsiString error;
        try {
            FileTraits::Keep(from, c.attributes, temporary, "a.htm");
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(asked.compressed, c.compressed);
    }
    ::CloseHandle(from);
    EXPECT_TRUE(RunTemporaries(dir.Path()).empty());
}

// On ReFS two files may share the 64-bit index, told apart only by the
// 128-bit id: here the system's ids are given so that a file moved over the
// one read just before its rename shares its index, size and time, and the
// run must still keep what that file holds.
TEST(Win32Traits, FileThatSharesTheIndexOfTheOneReadIsToldApartByTheWholeId)
{
    TemporaryDirectory dir;
    dir.Write("a.htm", "old");
    dir.Write("b.htm", "bbb");
    auto idOf = [&](const char* name) {
        TFileId id;
        const HANDLE file =
            ::CreateFileW(Wide(dir / name).c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
        TFileState state;
        EXPECT_TRUE(StateOf(file, state));
        ::CloseHandle(file);
        id.low = state.index;
        return id;
    };
    const TFileId a = idOf("a.htm");
    const TFileId b = idOf("b.htm");
    ASSERT_NE(a.low, b.low);
    std::vector<AnsiString> errors;
    {
        const TScopedOverride ids(FileIdSeam, decltype(FileIdSeam)([&](void* handle, TFileId& id) {
                                      BY_HANDLE_FILE_INFORMATION info;
                                      if (!::GetFileInformationByHandle(handle, &info)) return false;
                                      id.volume = info.dwVolumeSerialNumber;
                                      id.low = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
                                      if (id.low == b.low) {
                                          id.low = a.low;
                                          id.high = 1;
                                      }
                                      return true;
                                  }));
        const TScopedOverride seam(
            SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                if (step != TSaveStep::BeforeRename || name != "a.htm") return;
                // Another program moves b.htm, of the same size and time, over it.
                WIN32_FILE_ATTRIBUTE_DATA data;
                ASSERT_TRUE(::GetFileAttributesExW(Wide(dir / "a.htm").c_str(), GetFileExInfoStandard, &data));
                const HANDLE other = ::CreateFileW(Wide(dir / "b.htm").c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr,
                                                   OPEN_EXISTING, 0, nullptr);
                ASSERT_TRUE(::SetFileTime(other, nullptr, nullptr, &data.ftLastWriteTime));
                ::CloseHandle(other);
                ASSERT_TRUE(
                    ::MoveFileExW(Wide(dir / "b.htm").c_str(), Wide(dir / "a.htm").c_str(), MOVEFILE_REPLACE_EXISTING));
            }));
        TStringList workingList;
        ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"a.htm"}), "old", "new", false, workingList,
                       [&](const Exception& e) { errors.push_back(e.Message()); });
    }
    EXPECT_EQ(errors, std::vector<AnsiString>{"Cannot write file \"a.htm\": The file changed since it was read"});
    EXPECT_EQ(dir.Read("a.htm"), "bbb");
    EXPECT_TRUE(RunTemporaries(dir.Path()).empty());
}

} // namespace
