// Names as Windows finds them: 8.3 short names (which wine makes too), names
// that differ only in case, a second hard link, and files other programs hold.
#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/SaveSeam.h"
#include "text/win32/Utf16.h"
#include "undo/UndoStore.h"
#include "undo/UndoWriter.h"
#include "support/ScopedOverride.h"
#include "support/SystemReasons.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>
#include <windows.h>

namespace {

std::wstring Wide(const AnsiString& path)
{
    std::wstring wide;
    EXPECT_TRUE(ToUtf16(path, wide));
    return L"\\\\?\\" + wide;
}

// The 8.3 short name the system gave name in dir, or "" where it gives none.
AnsiString ShortName(const TemporaryDirectory& dir, const AnsiString& name)
{
    wchar_t buffer[1024];
    // The file must exist already, as the system looks the name up on disk.
    const DWORD length = ::GetShortPathNameW(Wide(dir / name).c_str(), buffer, 1024);
    // Zero means the call failed. When the buffer is too small the call returns the size it needs,
    // which is 1024 or more, and the buffer then holds no usable path.
    if (length == 0 || length >= 1024) return "";
    const std::wstring whole(buffer, length);
    // Keeps what follows the last backslash; the prefix from Wide ensures that there is one.
    const AnsiString found = ToUtf8(whole.substr(whole.rfind(L'\\') + 1));
    // For a file without a separate short name the system returns the long one, so an equal name
    // counts as none.
    return found == name ? "" : found;
}

// Opens the file for reading, as another program would. share is what others may still do with it
// while the handle is open. The caller closes the handle, and must check for INVALID_HANDLE_VALUE
// first.
HANDLE Hold(const AnsiString& path, DWORD share)
{
    return ::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

// Builds the whole text an error is compared with: "Cannot open", "a.txt" and "reason" give:
// Cannot open file "a.txt": reason.
AnsiString Message(const char* what, const AnsiString& name, const AnsiString& reason)
{
    return AnsiString(what) + " file \"" + name + "\": " + reason;
}

// The spaces and the long stem don't fit 8.3, so a volume that makes short names has to invent one
// for this file, with the extension kept as .BAK.
const AnsiString Precious = "Report for customers.bak";

AnsiString AliasReason() { return "it is the short name of \"" + Precious + "\", another file"; }

// One row of the table below. What prepare returns is the list handed to the run, and goes on to
// errors and check, since a short name is known only once the file exists. An empty list means
// that the volume gave no usable short name.
struct TNameCase {
    const char* name;
    // Makes the files; the names the run lists, which may need the short
    // name the system gave.
    std::function<std::vector<AnsiString>(const TemporaryDirectory&)> prepare;
    bool dryRun;
    std::function<std::vector<AnsiString>(const std::vector<AnsiString>&)> errors;
    std::function<void(const TemporaryDirectory&, const std::vector<AnsiString>&)> check;
};

// A file whose name is the stem of another file's short name ("REPO~YYG"
// for "REPO~YYG.BAK"): its backup's name finds that other file.
std::vector<AnsiString> AliasOfBackup(const TemporaryDirectory& dir)
{
    dir.Write(Precious, "precious, not a backup");
    const AnsiString alias = ShortName(dir, Precious);
    // The case works only if stem + ".BAK" is exactly the short name, so another form of extension
    // counts as no short name.
    if (alias.empty() || !alias.ends_with(".BAK")) return {};
    // Drops the four characters of ".BAK": "REPO~YYG.BAK" has 12, which leaves the 8 of
    // "REPO~YYG".
    const AnsiString stem = alias.substr(0, alias.size() - 4);
    dir.Write(stem, "old");
    return {stem};
}

TEST(Win32Names, NameThatFindsAnotherFileOrTheSameFileIsTakenAsTheSystemTakesIt)
{
    // clang-format off
    const TNameCase cases[] = {
        {"a backup whose name is another file's short name is refused, naming both, and the file is left alone",
         AliasOfBackup, false,
         [](const std::vector<AnsiString>& names) {
             return std::vector<AnsiString>{Message("Cannot create", names[0] + ".BAK", AliasReason())};
         },
         [](const TemporaryDirectory& dir, const std::vector<AnsiString>& names) {
             EXPECT_EQ(dir.Read(Precious), "precious, not a backup");
             EXPECT_EQ(dir.Read(names[0]), "old");
         }},
        {"the dry run refuses it as the run does",
         AliasOfBackup, true,
         [](const std::vector<AnsiString>& names) {
             return std::vector<AnsiString>{Message("Cannot create", names[0] + ".BAK", AliasReason())};
         },
         [](const TemporaryDirectory& dir, const std::vector<AnsiString>&) {
             EXPECT_EQ(dir.Read(Precious), "precious, not a backup");
         }},
        {"a listed name that is another file's short name is not that file",
         [](const TemporaryDirectory& dir) {
             dir.Write(Precious, "old");
             const AnsiString alias = ShortName(dir, Precious);
             return alias.empty() ? std::vector<AnsiString>{} : std::vector<AnsiString>{alias};
         },
         false,
         [](const std::vector<AnsiString>& names) {
             return std::vector<AnsiString>{Message("Cannot open", names[0], AliasReason())};
         },
         [](const TemporaryDirectory& dir, const std::vector<AnsiString>&) {
             EXPECT_EQ(dir.Read(Precious), "old");
             EXPECT_FALSE(dir.Exists(Precious + ".BAK"));
         }},
        {"a backup whose name differs only in case from a file rewritten before replaces it once that is in place",
         [](const TemporaryDirectory& dir) {
             // On a volume that ignores case, "a.txt.BAK" is this same file. It is listed first,
             // so it is rewritten and backed up before the backup of a.txt takes its name.
             dir.Write("A.TXT.bak", "old b");
             dir.Write("a.txt", "old a");
             return std::vector<AnsiString>{"A.TXT.bak", "a.txt"};
         },
         false, [](const std::vector<AnsiString>&) { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir, const std::vector<AnsiString>&) {
             // The files were written without a line end, yet both the new text and the backup are
             // expected to end in CRLF.
             EXPECT_EQ(dir.Read("a.txt"), "new a\r\n");
             EXPECT_EQ(dir.Read("a.txt.BAK"), "old a\r\n");
             EXPECT_EQ(dir.Read("A.TXT.bak.BAK"), "old b\r\n");
         }},
        {"a backup whose name differs only in case from a listed file after it leaves that file as its backup",
         [](const TemporaryDirectory& dir) {
             dir.Write("A.TXT.bak", "old b");
             dir.Write("a.txt", "old a");
             // Same files, opposite order: by the time A.TXT.bak has its turn, that name holds the
             // backup of a.txt. Rewriting it would turn "old a" into "new a" and lose the backup.
             return std::vector<AnsiString>{"a.txt", "A.TXT.bak"};
         },
         false, [](const std::vector<AnsiString>&) { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir, const std::vector<AnsiString>&) {
             EXPECT_EQ(dir.Read("a.txt"), "new a\r\n");
             EXPECT_EQ(dir.Read("a.txt.BAK"), "old a\r\n");
             EXPECT_FALSE(dir.Exists("a.txt.BAK.BAK"));
         }},
        {"a file that is a second link of a backup's name is read once the backup has replaced that name",
         [](const TemporaryDirectory& dir) {
             dir.Write("a.txt", "old a");
             dir.Write("x.txt", "old x");
             // x.txt has to exist first, as the link is a second name for the same data. If the
             // backup were written into that data instead of taking over the name, x.txt would
             // read "old a".
             EXPECT_TRUE(::CreateHardLinkW(Wide(dir / "a.txt.BAK").c_str(), Wide(dir / "x.txt").c_str(), nullptr));
             return std::vector<AnsiString>{"a.txt", "x.txt"};
         },
         false, [](const std::vector<AnsiString>&) { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir, const std::vector<AnsiString>&) {
             EXPECT_EQ(dir.Read("a.txt"), "new a\r\n");
             EXPECT_EQ(dir.Read("a.txt.BAK"), "old a\r\n");
             EXPECT_EQ(dir.Read("x.txt"), "new x\r\n");
             EXPECT_EQ(dir.Read("x.txt.BAK"), "old x\r\n");
         }},
    };
    // clang-format on
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several runs, as the order of a backup's move and the next file's
        // open is a matter of timing.
        for (int round = 0; round < 3; ++round) {
            TemporaryDirectory dir;
            const std::vector<AnsiString> names = c.prepare(dir);
            // GTEST_SKIP returns from the test function, so the cases after this one don't run
            // either.
            if (names.empty()) GTEST_SKIP() << "no short names here";
            std::vector<AnsiString> errors;
            {
                // With an undo record, as the driver and the window run, whose
                // keeping of what a backup replaces meets the moves before it.
                TemporaryDirectory state;
                // The undo store has a directory of its own, which keeps its files out of the one
                // being checked.
                const TUndoStore store(state / "undo");
                const TDirectory directory(dir.Path(), false, c.dryRun);
                std::optional<TUndoWriter> writer;
                // The directory keeps a pointer to the writer inside the optional, so the writer
                // must stay put until the hook is cleared. A dry run gets no writer.
                if (!c.dryRun) directory.SetSaveHook(&writer.emplace(store, directory, "old", "new", 0));
                TStringList workingList;
                ReplaceInFiles(directory, TEntryVector(names), "old", "new", true, workingList,
                               [&](const Exception& e) { errors.push_back(e.Message()); });
                // Unhooked before the writer is ended and destroyed, so the directory never points
                // to a finished one.
                directory.SetSaveHook(nullptr);
                if (writer) writer->End(true);
            }
            EXPECT_EQ(errors, c.errors(names));
            c.check(dir, names);
            EXPECT_TRUE(RunTemporaries(dir.Path()).empty());
        }
    }
}

// A file that another program holds open, whatever it shares, is told as
// held open and left as it was; one that is let go of while the run waits
// for it takes its new content.
TEST(Win32Names, FileHeldOpenByAnotherProgramIsToldSoOrTakenOnceLetGo)
{
    // Both modes share reading, so the run can still read the file and the error expected is about
    // writing. The second shares everything, and the file must still be reported as in use.
    for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        TemporaryDirectory dir;
        dir.Write("held.htm", "old");
        const HANDLE holder = Hold(dir / "held.htm", share);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        std::vector<AnsiString> errors;
        TStringList workingList;
        ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"held.htm"}), "old", "new", false, workingList,
                       [&](const Exception& e) { errors.push_back(e.Message()); });
        ::CloseHandle(holder);
        EXPECT_EQ(errors, std::vector<AnsiString>{Message("Cannot write", "held.htm", InUseReason)});
        EXPECT_EQ(dir.Read("held.htm"), "old");
        EXPECT_TRUE(RunTemporaries(dir.Path()).empty());
    }

    TemporaryDirectory dir;
    dir.Write("held.htm", "old");
    HANDLE holder = Hold(dir / "held.htm", FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    int refused = 0;
    std::vector<AnsiString> errors;
    {
        // The lambda changes holder and refused by reference, so both are declared outside the
        // block that limits the override.
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString&) {
                                       if (step != TSaveStep::RenameRefused) return;
                                       // The handle is closed from within the run, right after a
                                       // refused rename, so that a later try can succeed.
                                       ++refused;
                                       ::CloseHandle(holder);
                                       // Marks the handle as closed, so that the check after the
                                       // run doesn't close it again.
                                       holder = INVALID_HANDLE_VALUE;
                                   }));
        TStringList workingList;
        ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"held.htm"}), "old", "new", false, workingList,
                       [&](const Exception& e) { errors.push_back(e.Message()); });
    }
    // Reached with the handle still open when no rename was refused.
    if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
    // The message is streamed only when the check fails, so front() isn't called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Where the volume replaces a name held open, nothing was refused.
    EXPECT_LE(refused, 1);
    EXPECT_EQ(dir.Read("held.htm"), "new\r\n");
}

} // namespace
