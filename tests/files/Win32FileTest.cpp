#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/ListFiles.h"
#include "files/SaveSeam.h"
#include "files/SourceFile.h"
#include "undo/UndoStore.h"
#include "undo/UndoWriter.h"
#include "files/win32/SystemReason.h"
#include "text/win32/Utf16.h"
#include "support/ScopedOverride.h"
#include "support/SystemReasons.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <windows.h>

#include <aclapi.h>
#include <psapi.h>
#include <sddl.h>

namespace {

std::wstring Wide(const AnsiString& path)
{
    std::wstring wide;
    EXPECT_TRUE(ToUtf16(path, wide));
    return L"\\\\?\\" + wide;
}

DWORD AttributesOf(const AnsiString& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

// The file's access list in the security descriptor language.
std::wstring AccessListOf(const AnsiString& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return L"(none)";
    wchar_t* text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr);
    std::wstring result = text ? text : L"(none)";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return result;
}

void SetAccessList(const AnsiString& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_TRUE(::SetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor));
    ::LocalFree(descriptor);
}

// Handles that a case holds open, as another program would, during the run.
class THeldFiles {
public:
    ~THeldFiles()
    {
        for (const HANDLE handle : FHandles) ::CloseHandle(handle);
    }
    void Hold(const AnsiString& path, DWORD access, DWORD share)
    {
        const HANDLE handle =
            ::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
        FHandles.push_back(handle);
    }

private:
    std::vector<HANDLE> FHandles;
};

const AnsiString Smile = "\xF0\x9F\x98\x80";      // U+1F600, a surrogate pair in UTF-16
const AnsiString LongName = AnsiString(120, 'd'); // three of them pass MAX_PATH
const AnsiString Deep = LongName + "\\" + LongName + "\\" + LongName;

// Over 16 MiB of lines with word in the first, each ended by lineBreak, so
// that the run writes the file while it builds the result.
AnsiString LargeText(const AnsiString& word, const AnsiString& lineBreak)
{
    AnsiString text = word + lineBreak;
    for (int i = 0; i < 700000; ++i) text += "some text of a line" + lineBreak;
    return text;
}

struct TWin32Case {
    const char* name;
    std::function<void(const TemporaryDirectory&, THeldFiles&)> prepare;
    // Where the run goes, inside the fixture's directory ("" for itself).
    AnsiString subdirectory;
    std::vector<AnsiString> entries;
    // The messages expected, in order.
    std::function<std::vector<AnsiString>()> errors;
    std::function<void(const TemporaryDirectory&)> check;
};

AnsiString Message(const char* what, const AnsiString& name, const AnsiString& reason)
{
    return AnsiString(what) + " file \"" + name + "\": " + reason;
}

TEST(Win32Files, RunKeepsWhatTheSystemKeepsOfAFileAndRefusesWhatItMustNotWrite)
{
    // clang-format off
    const TWin32Case cases[] = {
        {"attributes and access list are kept by the file and given to its backup",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             dir.Write("kept.htm", "old\r\n");
             ASSERT_TRUE(::SetFileAttributesW(Wide(dir / "kept.htm").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
             // Protected, so that nothing of the directory's is inherited.
             SetAccessList(dir / "kept.htm", L"D:P(A;;FA;;;BA)(A;;FR;;;WD)");
             dir.Write("access-list", ToUtf8(AccessListOf(dir / "kept.htm")));
         },
         "", {"kept.htm"}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read("kept.htm"), "new\r\n");
             EXPECT_EQ(dir.Read("kept.htm.BAK"), "old\r\n");
             for (const char* name : {"kept.htm", "kept.htm.BAK"}) {
                 EXPECT_EQ(AttributesOf(dir / name), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE}) << name;
                 // As the system tells it (wine keeps only what unix modes can say).
                 EXPECT_EQ(ToUtf8(AccessListOf(dir / name)), dir.Read("access-list")) << name;
             }
         }},
        {"a read-only file with the text is refused and gets no backup, one without it is not reported",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             dir.Write("locked.htm", "old\n", 0444);
             dir.Write("plain.htm", "other\n", 0444);
         },
         "", {"locked.htm", "plain.htm"},
         [] { return std::vector<AnsiString>{Message("Cannot create", "locked.htm", "the file is read-only")}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read("locked.htm"), "old\n");
             EXPECT_FALSE(dir.Exists("locked.htm.BAK"));
             EXPECT_FALSE(dir.Exists("plain.htm.BAK"));
         }},
        {"a file another program reads without sharing writes is reported by name and left as it is",
         [](const TemporaryDirectory& dir, THeldFiles& held) {
             dir.Write("held.htm", "old\r\n");
             dir.Write("free.htm", "old\r\n");
             held.Hold(dir / "held.htm", GENERIC_READ, FILE_SHARE_READ);
         },
         "", {"held.htm", "free.htm"},
         [] { return std::vector<AnsiString>{Message("Cannot write", "held.htm", InUseReason)}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read("held.htm"), "old\r\n");
             EXPECT_EQ(dir.Read("free.htm"), "new\r\n");
         }},
        {"a file another program writes is not read",
         [](const TemporaryDirectory& dir, THeldFiles& held) {
             dir.Write("writing.htm", "old\r\n");
             held.Hold(dir / "writing.htm", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
         },
         "", {"writing.htm"},
         [] { return std::vector<AnsiString>{Message("Cannot open", "writing.htm", InUseReason)}; },
         [](const TemporaryDirectory& dir) { EXPECT_FALSE(dir.Exists("writing.htm.BAK")); }},
        {"a name beyond the Basic Multilingual Plane is rewritten and backed up",
         [](const TemporaryDirectory& dir, THeldFiles&) { dir.Write(Smile + ".htm", "old"); },
         "", {Smile + ".htm"}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read(Smile + ".htm"), "new\r\n");
             EXPECT_EQ(dir.Read(Smile + ".htm.BAK"), "old\r\n");
         }},
        {"reserved names are files here, never devices",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             for (const char* name : {"NUL.txt", "CON", "aux.htm", "COM1.htm", "lpt1"}) dir.Write(name, "old");
         },
         "", {"NUL.txt", "CON", "aux.htm", "COM1.htm", "lpt1"}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             for (const char* name : {"NUL.txt", "CON", "aux.htm", "COM1.htm", "lpt1"}) {
                 EXPECT_EQ(dir.Read(name), "new\r\n") << name;
                 EXPECT_EQ(dir.Read(AnsiString(name) + ".BAK"), "old\r\n") << name;
             }
         }},
        {"names the system would trim (a trailing dot or space) are those files, not their trimmed twins",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             for (const char* name : {"dot.", "dot", "space ", "space"}) dir.Write(name, "old");
         },
         "", {"dot.", "space "}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read("dot."), "new\r\n");
             EXPECT_EQ(dir.Read("space "), "new\r\n");
             EXPECT_EQ(dir.Read("dot"), "old");
             EXPECT_EQ(dir.Read("space"), "old");
             EXPECT_EQ(dir.Read("dot..BAK"), "old\r\n");
             EXPECT_EQ(dir.Read("space .BAK"), "old\r\n");
         }},
        {"a directory whose name the system would trim, given as \\\\?\\, is that directory, not its trimmed twin",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             dir.MakeDirectory("dir.");
             dir.MakeDirectory("dir");
             dir.Write("dir.\\a.htm", "old");
             dir.Write("dir\\a.htm", "old");
         },
         "dir.", {"a.htm"}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read("dir.\\a.htm"), "new\r\n");
             EXPECT_EQ(dir.Read("dir\\a.htm"), "old");
             EXPECT_FALSE(dir.Exists("dir\\a.htm.BAK"));
         }},
        {"names that reach beyond the directory or into a stream are refused",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             dir.MakeDirectory("run");
             dir.Write("outside.htm", "old");
             dir.Write("run\\a.htm", "old");
         },
         "run", {"..\\outside.htm", "../outside.htm", "a.htm:stream", "..", "C:\\outside.htm"},
         [] {
             const AnsiString bad = SystemReason(ERROR_INVALID_NAME);
             return std::vector<AnsiString>{Message("Cannot open", "..\\outside.htm", bad),
                                            Message("Cannot open", "../outside.htm", bad),
                                            Message("Cannot open", "a.htm:stream", bad),
                                            Message("Cannot open", "..", bad),
                                            Message("Cannot open", "C:\\outside.htm", bad)};
         },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read("outside.htm"), "old");
             EXPECT_EQ(dir.Read("run\\a.htm"), "old");
             EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"outside.htm", "run"}));
         }},
        {"a file large enough to be written while its result is built gives the bytes of a small one",
         [](const TemporaryDirectory& dir, THeldFiles&) { dir.Write("big.txt", LargeText("old", "\n")); },
         "", {"big.txt"}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_TRUE(dir.Read("big.txt") == LargeText("new", "\r\n"));
             EXPECT_TRUE(dir.Read("big.txt.BAK") == LargeText("old", "\r\n"));
         }},
        {"a directory deeper than MAX_PATH is worked in like any other",
         [](const TemporaryDirectory& dir, THeldFiles&) {
             dir.MakeDirectory(Deep);
             dir.Write(Deep + "\\deep.htm", "old");
         },
         Deep, {"deep.htm"}, [] { return std::vector<AnsiString>{}; },
         [](const TemporaryDirectory& dir) {
             EXPECT_EQ(dir.Read(Deep + "\\deep.htm"), "new\r\n");
             EXPECT_EQ(dir.Read(Deep + "\\deep.htm.BAK"), "old\r\n");
         }},
    };
    // clang-format on
    for (const TWin32Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        std::vector<AnsiString> errors;
        {
            THeldFiles held;
            c.prepare(dir, held);
            AnsiString where = c.subdirectory.empty() ? dir.Path() : dir / c.subdirectory;
            // A path with a final dot or space means the trimmed one, unless
            // it is given in the \\?\ form.
            if (where.ends_with('.') || where.ends_with(' ')) where = "\\\\?\\" + where;
            TStringList workingList;
            ReplaceInFiles(TDirectory(where), TEntryVector(c.entries), "old", "new", true, workingList,
                           [&](const Exception& e) { errors.push_back(e.Message()); });
            EXPECT_TRUE(RunTemporaries(where).empty());
        }
        EXPECT_EQ(errors, c.errors());
        c.check(dir);
    }
}

// A link to a file stays a link and the file it leads to is rewritten, in its
// own directory; a link where a backup goes is replaced as a name, and what
// it leads to is left alone. Links need a privilege on Windows (or its
// developer mode); where none can be made the test is skipped. (Under wine
// links of the host are no links at all: they look like their files.)
TEST(Win32Files, LinkStaysALinkAndALinkWhereTheBackupGoesIsReplacedAsAName)
{
    TemporaryDirectory dir;
    dir.MakeDirectory("real");
    dir.Write("real\\file.htm", "old");
    dir.Write("real\\elsewhere.txt", "keep");
    dir.Write("page.htm", "old");
    constexpr DWORD Unprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    auto link = [&](const char* name, const char* target) {
        const std::wstring to = Wide(dir / target);
        return ::CreateSymbolicLinkW(Wide(dir / name).c_str(), to.c_str(), Unprivileged) ||
               ::CreateSymbolicLinkW(Wide(dir / name).c_str(), to.c_str(), 0);
    };
    // Wine says it made a link and makes none.
    if (!link("link.htm", "real\\file.htm") || AttributesOf(dir / "link.htm") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(link("page.htm.BAK", "real\\elsewhere.txt"));

    std::vector<AnsiString> errors;
    TStringList workingList;
    ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"link.htm", "page.htm"}), "old", "new", true, workingList,
                   [&](const Exception& e) { errors.push_back(e.Message()); });

    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(AttributesOf(dir / "link.htm") & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(dir.Read("real\\file.htm"), "new\r\n");
    EXPECT_EQ(dir.Read("link.htm.BAK"), "old\r\n");
    EXPECT_FALSE(AttributesOf(dir / "page.htm.BAK") & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(dir.Read("page.htm.BAK"), "old\r\n");
    EXPECT_EQ(dir.Read("real\\elsewhere.txt"), "keep");
    EXPECT_TRUE(RunTemporaries(dir / "real").empty());
}

// The last look before a file takes its new content: a file that another
// program wrote after the run read it keeps what that program wrote.
TEST(Win32Files, FileWrittenBetweenItsReadAndItsRenameKeepsWhatWasWritten)
{
    TemporaryDirectory dir;
    dir.Write("a.htm", "old\r\n");
    std::vector<AnsiString> errors;
    {
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                       if (step == TSaveStep::BeforeRename && name == "a.htm")
                                           dir.Write("a.htm", "written meanwhile\r\n");
                                   }));
        TStringList workingList;
        ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"a.htm"}), "old", "new", false, workingList,
                       [&](const Exception& e) { errors.push_back(e.Message()); });
    }
    EXPECT_EQ(errors, std::vector<AnsiString>{"Cannot write file \"a.htm\": The file changed since it was read"});
    EXPECT_EQ(dir.Read("a.htm"), "written meanwhile\r\n");
    EXPECT_TRUE(dir.Temporaries().empty());
}

// A file is kept from other writers from its turn until its save lets it go
// just before its rename, read ahead of its turn or not: here another program
// tries to write it while the run searches it (between its pieces) and while
// its save waits for the disk, and is refused both times.
TEST(Win32Files, FileIsKeptFromOtherWritersFromItsTurnUntilItsSave)
{
    TemporaryDirectory dir;
    std::vector<AnsiString> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("f" + std::to_string(10 + i) + ".htm");
        dir.Write(names.back(), "some old text\r\n");
    }
    const std::wstring target = Wide(dir / "f18.htm");
    // What another program that opens the file to write it meets.
    auto tryToWrite = [&target] {
        const HANDLE file =
            ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
        ::CloseHandle(file);
        return DWORD{ERROR_SUCCESS};
    };
    class TWriter : public TRunObserver {
    public:
        explicit TWriter(std::function<DWORD()> write) : FWrite(std::move(write)) {}
        void FileProgress(std::size_t index, std::uint64_t, std::uint64_t) override
        {
            if (index == 8 && !searched) searched = FWrite();
        }
        std::optional<DWORD> searched;

    private:
        std::function<DWORD()> FWrite;
    } writer(tryToWrite);
    std::optional<DWORD> saving;
    std::vector<AnsiString> errors;
    {
        const TScopedOverride<std::size_t> pieces(SourcePieceSize, 4);
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                       if (step == TSaveStep::DataFlushed && name == "f18.htm" && !saving)
                                           saving = tryToWrite();
                                   }));
        TStringList workingList;
        ReplaceInFiles(
            TDirectory(dir.Path()), TEntryVector(names), "old", "new", true, workingList,
            [&](const Exception& e) { errors.push_back(e.Message()); }, &writer);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(writer.searched, std::optional<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(saving, std::optional<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(tryToWrite(), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(dir.Read("f18.htm"), "some new text\r\n");
}

// What a killed run left is removed by the next run in the directory; what
// a live run is writing is not.
TEST(Win32Files, RunRemovesTheTemporariesOfRunsThatAreGoneOnly)
{
    TemporaryDirectory dir;
    // Process ids are multiples of four below this; none can be alive.
    const AnsiString gone = ".swapster-4294967290-AAAAAA";
    const AnsiString live = ".swapster-" + std::to_string(::GetCurrentProcessId()) + "-BBBBBB";
    dir.Write(gone, "left by a killed run");
    dir.Write(live, "being written");
    TStringList workingList;
    ReplaceInFiles(TDirectory(dir.Path()), TEntryVector(std::vector<AnsiString>{}), "old", "new", false, workingList,
                   [](const Exception& e) { ADD_FAILURE() << e.Message(); });
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{live});
}

struct TListCase {
    const char* mask;
    std::vector<AnsiString> listed;
};

// Listed by our own rules on the long name: the system's patterns would also
// try the 8.3 name (PAGE~1.HTM for page.html) and take what the mask does not.
TEST(Win32Files, ListsByOurRulesOnTheLongNameAndLeavesHiddenFilesOut)
{
    TemporaryDirectory dir;
    for (const AnsiString& name : {AnsiString("page.html"), AnsiString("a.htm"), AnsiString("hidden.htm"),
                                   AnsiString("NUL.htm"), AnsiString("longer name.htm"), Smile + ".htm"})
        dir.Write(name, "x");
    ASSERT_TRUE(::SetFileAttributesW(Wide(dir / "hidden.htm").c_str(), FILE_ATTRIBUTE_HIDDEN));
    dir.MakeDirectory("folder.htm");
    // clang-format off
    const TListCase cases[] = {
        {"*.htm", {"a.htm", "longer name.htm", "NUL.htm", Smile + ".htm"}},
        {"*.ht?", {"a.htm", "longer name.htm", "NUL.htm", Smile + ".htm"}},
        {"?.htm", {"a.htm", Smile + ".htm"}},
        {"*.html", {"page.html"}},
        {"longer*", {"longer name.htm"}},
        {"page~1.*", {}},
    };
    // clang-format on
    for (const TListCase& c : cases) EXPECT_EQ(ListFiles(dir.Path(), c.mask), c.listed) << c.mask;
    EXPECT_EQ(ListSubdirectories(dir.Path()), std::vector<AnsiString>{"folder.htm"});
}

// The undo store only its user may enter: an access list of its own, not
// inherited, with one entry, made so again where the folder was there with
// another. Wine cannot show it: it keeps no access list on a folder, only
// what the unix modes say.
TEST(Win32Files, UndoStoreIsOpenToItsUserAlone)
{
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "wine keeps no access list on a folder";
    TemporaryDirectory state;
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "there before" : "made");
        if (there) SetAccessList(state / "undo", L"D:(A;OICI;FA;;;WD)");
        const TUndoStore store(state / "undo");
        const std::wstring access = AccessListOf(state / "undo");
        EXPECT_TRUE(access.starts_with(L"D:P(A;OICI;FA;;;S-")) << access;
        EXPECT_EQ(std::count(access.begin(), access.end(), L'('), 1) << access;
    }
}

// The original a run replaces is kept by name (a hard link), so a file
// another program put under the name after the run read it must not be what
// the record keeps: the record copies the file as read, through the handle
// the save holds, and the save itself fails.
TEST(Win32Files, UndoRecordKeepsTheFileAsReadWhereAnotherTookItsName)
{
    TemporaryDirectory dir;
    TemporaryDirectory state;
    dir.Write("a.htm", "old");
    dir.Write("theirs.txt", "theirs");
    const TUndoStore store(state / "undo");

    // Just before the record is kept, on the committer.
    class TSwapFirst : public TSaveHook {
    public:
        TSwapFirst(TSaveHook& writer, const TemporaryDirectory& dir) : FWriter(writer), FDir(dir) {}
        void BeforeCommit(const std::vector<TPendingSave*>& saves) override
        {
            // Moved away, as the open file may be, and another moved in.
            EXPECT_TRUE(::MoveFileW(Wide(FDir / "a.htm").c_str(), Wide(FDir / "moved.htm").c_str()));
            EXPECT_TRUE(::MoveFileW(Wide(FDir / "theirs.txt").c_str(), Wide(FDir / "a.htm").c_str()));
            FWriter.BeforeCommit(saves);
        }
        void Committed(const TPendingSave& save, bool taken) override { FWriter.Committed(save, taken); }
        void RewrittenInPlace(const AnsiString& runName) override { FWriter.RewrittenInPlace(runName); }

    private:
        TSaveHook& FWriter;
        const TemporaryDirectory& FDir;
    };
    std::vector<AnsiString> errors;
    {
        const TDirectory directory(dir.Path());
        TUndoWriter writer(store, directory, "old", "new", 0);
        TSwapFirst swap(writer, dir);
        directory.SetSaveHook(&swap);
        TStringList workingList;
        ReplaceInFiles(directory, TEntryVector({"a.htm"}), "old", "new", false, workingList,
                       [&](const Exception& e) { errors.push_back(e.Message()); });
        directory.SetSaveHook(nullptr);
        writer.End(true);
    }
    EXPECT_EQ(errors, std::vector<AnsiString>{"Cannot write file \"a.htm\": The file changed since it was read"});
    EXPECT_EQ(dir.Read("a.htm"), "theirs");
    EXPECT_EQ(dir.Read("moved.htm"), "old");
    const std::vector<TUndoRecord> records = store.Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].entries.size(), 1u);
    EXPECT_TRUE(records[0].entries[0].copied);
    AnsiString kept;
    store.ReadKept(records[0], records[0].entries[0], [&kept](std::string_view piece) {
        kept.append(piece);
        return true;
    });
    EXPECT_EQ(kept, "old");
    // The wrong link is gone: the folder holds the record and the copy.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((Wide(state / "undo") + L"\\" + Wide(records[0].folder).substr(4) + L"\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"0", L"record"}));
}

} // namespace

namespace {

std::size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    EXPECT_TRUE(::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters));
    return counters.PeakWorkingSetSize;
}

// A file of 384 MiB goes through a run in pieces, its backup and new content
// written as they come: the run's memory stays within a small bound of what
// it was, whatever the file's size (checked by size, never by time).
TEST(Win32Files, LargeFileStreamsThroughARunInBoundedMemory)
{
    TemporaryDirectory dir;
    {
        AnsiString block;
        while (block.size() < (std::size_t{1} << 20)) block += "a line with a Table in it\n";
        const HANDLE file = ::CreateFileW(Wide(dir / "big.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        for (int i = 0; i < 384; ++i) {
            DWORD written = 0;
            ASSERT_TRUE(::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
        }
        ::CloseHandle(file);
    }
    const std::size_t before = PeakWorkingSet();
    std::vector<AnsiString> errors;
    TStringList workingList;
    ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"big.log"}), "Table", "Chair", true, workingList,
                   [&](const Exception& e) { errors.push_back(e.Message()); });
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_LT(PeakWorkingSet() - before, std::size_t{64} << 20);
    // Read back in a piece: the first line changed, and the last one with a CR LF now.
    const HANDLE file = ::CreateFileW(Wide(dir / "big.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char start[29] = {};
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(file, start, 28, &got, nullptr));
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file, &size);
    ::CloseHandle(file);
    EXPECT_STREQ(start, "a line with a Chair in it\r\na");
    EXPECT_GT(size.QuadPart, LONGLONG{384} << 20);
}

} // namespace
