#include "engine/UndoRun.h"

#include "engine/ReplaceInFiles.h"
#include "engine/RunUndo.h"
#include "files/EntryVector.h"
#include "undo/UndoFolder.h"
#include "files/SaveSeam.h"
#include "undo/UndoSeam.h"
#include "undo/UndoStore.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#if defined(_WIN32)
#include "files/win32/LongPath.h"
#include "text/win32/Utf16.h"

#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

using TFiles = std::map<AnsiString, AnsiString>;

#if defined(_WIN32)
std::wstring Wide(const AnsiString& path)
{
    std::wstring whole;
    EXPECT_TRUE(LongPath(path, whole)) << path;
    return whole;
}

// Gives name an attribute of its own, where the system has such attributes.
void Mark(const TemporaryDirectory&, const AnsiString&) {}

// What a snapshot tells of a name beside its bytes: a link, or whether the
// file is read-only.
AnsiString Kind(const TemporaryDirectory& dir, const AnsiString& name)
{
    const DWORD attributes = ::GetFileAttributesW(Wide(dir / name).c_str());
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "link";
    return dir.Read(name) + (attributes & FILE_ATTRIBUTE_READONLY ? " read-only" : "");
}

// Makes name a symbolic link to target, where the system lets the user;
// false where it makes none (without the privilege or developer mode, or
// under wine, which says it made one and makes none).
bool Link(const TemporaryDirectory& dir, const AnsiString& name, const AnsiString& target)
{
    constexpr DWORD Unprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::wstring wide = Wide(dir / name);
    std::wstring to;
    if (!ToUtf16(target, to)) return false;
    if (!::CreateSymbolicLinkW(wide.c_str(), to.c_str(), Unprivileged) &&
        !::CreateSymbolicLinkW(wide.c_str(), to.c_str(), 0))
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The volume and file index of the file at path.
std::pair<std::uint64_t, std::uint64_t> Identity(const AnsiString& path)
{
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info)) << path;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return {info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}
#else
// Gives name the extended attribute user.note, where the file system takes
// one: the run keeps it, and so must the undo.
void Mark(const TemporaryDirectory& dir, const AnsiString& name)
{
    ::setxattr((dir / name).c_str(), "user.note", name.data(), name.size(), 0);
}

// What a snapshot tells of a name beside its bytes: a link, or the file's
// mode and its attribute user.note.
AnsiString Kind(const TemporaryDirectory& dir, const AnsiString& name)
{
    struct stat st;
    ::lstat((dir / name).c_str(), &st);
    if (S_ISLNK(st.st_mode)) return "link";
    char note[64];
    const ssize_t size = ::getxattr((dir / name).c_str(), "user.note", note, sizeof note);
    return dir.Read(name) + " mode " + std::to_string(st.st_mode & 07777) + " note " +
           (size >= 0 ? AnsiString(note, static_cast<std::size_t>(size)) : AnsiString("-"));
}

bool Link(const TemporaryDirectory& dir, const AnsiString& name, const AnsiString& target)
{
    return ::symlink(target.c_str(), (dir / name).c_str()) == 0;
}

// The device and inode of the file at path.
std::pair<std::uint64_t, std::uint64_t> Identity(const AnsiString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}
#endif

// The names and bytes of dir, with the mode and attribute (or read-only
// mark) of each file.
TFiles Snapshot(const TemporaryDirectory& dir)
{
    TFiles files;
    for (const AnsiString& name : dir.Names()) files[name] = Kind(dir, name);
    return files;
}

class UndoRunTest : public testing::Test {
protected:
    // A run over names of dir that keeps its undo record in the store.
    void Run(const TemporaryDirectory& dir, std::vector<AnsiString> names, const AnsiString& search,
             const AnsiString& replace, bool backups)
    {
        const TDirectory directory(dir.Path(), true);
        const TEntryVector entries(std::move(names));
        TRunUndo undo(directory, TRunUndo::Bytes(directory, entries, backups), search, replace, state.Path());
        ASSERT_TRUE(undo.Keeps()) << undo.WhyNot();
        TStringList workingList;
        ReplaceInFiles(directory, entries, search, replace, backups, workingList,
                       [](const Exception& e) { ADD_FAILURE() << e.Message(); });
        undo.End([](const Exception& e) { ADD_FAILURE() << e.Message(); });
        undo.Prune();
    }

    // Undoes the last run over dir, keeping the undo's own record; tells
    // what was left as it was.
    TUndoAccount Undo(const TemporaryDirectory& dir, std::vector<AnsiString>* left = nullptr)
    {
        const TDirectory directory(dir.Path(), true);
        const TUndoStore store(state.Path());
        const TFileKey key = directory.Key();
        const std::optional<TUndoRecord> record = store.ToUndo(&key);
        EXPECT_TRUE(record);
        if (!record) return {};
        TRunUndo undo(directory, record->KeptBytes(), record->replace, record->search, state.Path(), record->folder);
        const TUndoAccount account = UndoRun(
            directory, store, *record, false, [](const Exception& e) { ADD_FAILURE() << e.Message(); },
            [left](const AnsiString& shown, const AnsiString& what) {
                if (left) left->push_back(shown + ": " + what);
            });
        undo.End([](const Exception& e) { ADD_FAILURE() << e.Message(); });
        undo.Prune();
        return account;
    }

    TemporaryDirectory state;
};

struct TUndoCase {
    const char* name;
    TFiles before;
    bool backups;
    // What happens to the directory between the run and the undo.
    std::function<void(const TemporaryDirectory&)> meanwhile;
    std::size_t restored;
    std::size_t changed;
    // The names that stay as the run or someone after it left them.
    std::vector<AnsiString> kept;
};

const auto nothing = [](const TemporaryDirectory&) {};

TEST_F(UndoRunTest, UndoGivesBackWhatEachFileHeldUnlessChangedSince)
{
    // clang-format off
    const TUndoCase cases[] = {
        {"plain, LF and no final break", {{"a.txt", "old\nold"}, {"b.txt", "none"}}, false, nothing, 1, 0, {}},
        {"new backups removed", {{"a.txt", "old\n"}, {"c.txt", "old"}}, true, nothing, 2, 0, {}},
        {"overwritten backup put back", {{"a.txt", "old"}, {"a.txt.BAK", "previous"}}, true, nothing, 1, 0, {}},
        {"changed after the run", {{"a.txt", "old"}, {"c.txt", "old"}}, false, [](const TemporaryDirectory& d) { d.Write("a.txt", "theirs"); }, 1, 1, {"a.txt"}},
        {"deleted after the run", {{"a.txt", "old"}, {"c.txt", "old"}}, false, [](const TemporaryDirectory& d) { std::remove((d / "a.txt").c_str()); }, 1, 1, {"a.txt"}},
        {"changed after the run, its backup stays", {{"a.txt", "old"}, {"c.txt", "old"}}, true, [](const TemporaryDirectory& d) { d.Write("a.txt", "theirs"); }, 1, 1, {"a.txt", "a.txt.BAK"}},
    };
    // clang-format on
    for (const TUndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory dir;
        for (const auto& [name, content] : c.before) {
            // A backup there before the run has a mode and an attribute of its own.
            dir.Write(name, content, name.ends_with(".BAK") ? 0604 : 0640);
            Mark(dir, name);
        }
        const TFiles before = Snapshot(dir);
        std::vector<AnsiString> names;
        for (const auto& [name, content] : c.before) names.push_back(name);
        Run(dir, names, "old", "new", c.backups);
        ASSERT_NE(Snapshot(dir), before);
        c.meanwhile(dir);
        TFiles meanwhile = Snapshot(dir);
        std::vector<AnsiString> left;
        const TUndoAccount account = Undo(dir, &left);
        EXPECT_EQ(account.restored, c.restored);
        EXPECT_EQ(account.changed, c.changed);
        EXPECT_EQ(account.failed, 0u);
        EXPECT_EQ(left.size(), c.kept.size());
        TFiles expected = before;
        for (const AnsiString& name : c.kept) {
            expected.erase(name);
            if (meanwhile.count(name)) expected[name] = meanwhile[name];
        }
        EXPECT_EQ(Snapshot(dir), expected);
        EXPECT_TRUE(dir.Temporaries().empty());
    }
}

TEST_F(UndoRunTest, LinkFollowedIsRestoredAtItsTargetAndUndoOfUndoRedoesTheRun)
{
    const TemporaryDirectory dir;
    dir.Write("target.txt", "old\n", 0600);
    if (!Link(dir, "link.txt", "target.txt"))
        GTEST_SKIP() << "no symbolic links can be made here (Windows without the privilege or developer mode, or wine, "
                        "which makes none)";
    const TFiles before = Snapshot(dir);
    Run(dir, {"link.txt"}, "old", "new", false);
    const TFiles after = Snapshot(dir);
    EXPECT_EQ(dir.Read("target.txt"), SystemLineEnds == TLineEnds::Keep ? "new\n" : "new\r\n");
    EXPECT_EQ(Undo(dir).restored, 1u);
    EXPECT_EQ(Snapshot(dir), before);
    EXPECT_EQ(Undo(dir).restored, 1u);
    EXPECT_EQ(Snapshot(dir), after);
}

TEST_F(UndoRunTest, OriginalIsKeptAsALinkOnTheSameFileSystem)
{
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old");
    const auto original = Identity(dir / "a.txt");
    Run(dir, {"a.txt"}, "old", "new", false);
    const TUndoStore store(state.Path());
    const std::vector<TUndoRecord> records = store.Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].entries.size(), 1u);
    const auto kept = Identity(UndoFolder::Join(UndoFolder::Join(state.Path(), records[0].folder), "0"));
    if (kept.first != original.first) GTEST_SKIP() << "the state folder is on another file system";
    EXPECT_EQ(kept.second, original.second);
    EXPECT_FALSE(records[0].entries[0].copied);
}

// An undo never loses what it restores from: the record it undoes is kept
// however many records came after it, and pruning comes once it has ended.
TEST_F(UndoRunTest, AnUndoOfAnOldRunKeepsItsRecordUntilItHasEnded)
{
    const TemporaryDirectory a;
    const TemporaryDirectory b;
    a.Write("a.txt", "old\r\n");
    Run(a, {"a.txt"}, "old", "new", true);
    for (int run = 1; run < static_cast<int>(TUndoStore::MostRuns); ++run) {
        b.Write("b.txt", "old");
        Run(b, {"b.txt"}, "old", "new", false);
    }
    const TFiles backedUp = Snapshot(a);
    ASSERT_EQ(a.Read("a.txt.BAK"), "old\r\n");
    std::vector<AnsiString> left;
    const TUndoAccount account = Undo(a, &left);
    EXPECT_EQ(account.restored, 1u);
    EXPECT_EQ(account.failed, 0u);
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(a.Read("a.txt"), "old\r\n");
    EXPECT_FALSE(a.Exists("a.txt.BAK"));
    // The undo's own record came last, and the oldest of the others went.
    const TUndoStore store(state.Path());
    EXPECT_EQ(store.Records().size(), TUndoStore::MostRuns);
    EXPECT_EQ(Undo(a).restored, 1u);
    EXPECT_EQ(Snapshot(a), backedUp);
}

// An undo stopped midway (Ctrl-C, Cancel) is finished by the next, which
// takes back what is left of the same run rather than undo the undo.
TEST_F(UndoRunTest, AnUndoStoppedMidwayIsFinishedByTheNext)
{
    const TemporaryDirectory dir;
    std::vector<AnsiString> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        dir.Write(names.back(), "old " + std::to_string(i));
    }
    const TFiles before = Snapshot(dir);
    Run(dir, names, "old", "new", true);
    class TStopAfter : public TRunObserver {
    public:
        bool StopRequested(std::size_t index) override { return index >= 4; }
    } stopAfter;
    {
        const TDirectory directory(dir.Path(), true);
        const TUndoStore store(state.Path());
        const TFileKey key = directory.Key();
        const std::optional<TUndoRecord> record = store.ToUndo(&key);
        ASSERT_TRUE(record);
        TRunUndo undo(directory, record->KeptBytes(), record->replace, record->search, state.Path(), record->folder);
        const TUndoAccount account = UndoRun(
            directory, store, *record, false, [](const Exception& e) { ADD_FAILURE() << e.Message(); },
            [](const AnsiString& shown, const AnsiString& what) { ADD_FAILURE() << shown << ": " << what; },
            &stopAfter);
        ASSERT_TRUE(account.stopped);
        ASSERT_EQ(account.restored, 2u);
        undo.End([](const Exception& e) { ADD_FAILURE() << e.Message(); }, false);
        undo.Prune();
    }
    ASSERT_NE(Snapshot(dir), before);
    const TUndoAccount account = Undo(dir);
    EXPECT_EQ(account.restored, 5u);
    EXPECT_EQ(account.changed, 0u);
    EXPECT_EQ(Snapshot(dir), before);
}

// A name that undo makes again (a backup an undo removed, undone in turn)
// never replaces a file someone made there between undo's look and the
// name's commit: that file stays, told as changed since the run.
TEST_F(UndoRunTest, ANameMadeAtABackupsPlaceMeanwhileIsNeverReplaced)
{
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old\r\n");
    Run(dir, {"a.txt"}, "old", "new", true);
    ASSERT_EQ(Undo(dir).restored, 1u);
    ASSERT_FALSE(dir.Exists("a.txt.BAK"));
    const TScopedOverride<std::function<void(TSaveStep, const AnsiString&)>> seam(
        SaveSeam, [&dir](TSaveStep step, const AnsiString& name) {
            if (step == TSaveStep::DataFlushed && name.ends_with("a.txt.BAK") && !dir.Exists("a.txt.BAK"))
                dir.Write("a.txt.BAK", "the user's own");
        });
    std::vector<AnsiString> left;
    EXPECT_EQ(Undo(dir, &left).restored, 1u);
    EXPECT_EQ(left, std::vector<AnsiString>{dir / "a.txt.BAK" + ": changed since the run: left as it is"});
    EXPECT_EQ(dir.Read("a.txt.BAK"), "the user's own");
    EXPECT_EQ(dir.Read("a.txt"), "new\r\n");
}

TEST_F(UndoRunTest, RecordsArePrunedByCountAndARunTooLargeKeepsNone)
{
    const TemporaryDirectory dir;
    for (int run = 0; run < 22; ++run) {
        dir.Write("a.txt", "old");
        Run(dir, {"a.txt"}, "old", "new", false);
    }
    const TUndoStore store(state.Path());
    EXPECT_EQ(store.Records().size(), TUndoStore::MostRuns);
    const TDirectory directory(dir.Path());
    const TRunUndo tooLarge(directory, store.Limit() + 1, "a", "b", state.Path());
    EXPECT_FALSE(tooLarge.Keeps());
    EXPECT_NE(tooLarge.WhyNot().find("keeps no undo record"), AnsiString::npos);
    // The two sizes as they compare, not rounded into one.
    const AnsiString& why = tooLarge.WhyNot();
    const std::size_t files = why.find("hold ") + 5;
    const std::size_t room = why.find("keep (") + 6;
    EXPECT_NE(why.substr(files, why.find(',') - files), why.substr(room, why.find(')') - room)) << why;
    EXPECT_EQ(store.Records().size(), TUndoStore::MostRuns);
}

#if !defined(_WIN32)
// A directory that takes no new file has its files, and a backup there
// before, rewritten in place: the record keeps a copy of each first (a link
// would change with it), and undo puts their bytes back, in place too.
TEST_F(UndoRunTest, FilesRewrittenInPlaceAreCoveredAndRestored)
{
    const TemporaryDirectory top;
    top.OpenToAll();
    ASSERT_EQ(::mkdir((top / "closed").c_str(), 0777), 0);
    top.Write("closed/a.txt", "old\n", 0666);
    top.Write("closed/a.txt.BAK", "an earlier backup\n", 0666);
    // The files are the run's user's own, as it keeps their modes.
    if (::geteuid() == 0) {
        for (const char* name : {"closed/a.txt", "closed/a.txt.BAK"})
            ASSERT_EQ(::chown((top / name).c_str(), UnprivilegedUid, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod((top / "closed").c_str(), 0555), 0);
    struct stat before;
    ASSERT_EQ(::stat((top / "closed/a.txt").c_str(), &before), 0);
    // Made by the user the run is: the store is private to its owner.
    const AnsiString storeFolder = top / "store";
    const std::string outcome = RunUnprivileged([&] {
        std::string told;
        const auto note = [&told](const Exception& e) { told += e.Message() + "|"; };
        {
            const TDirectory directory(top / "closed");
            const TEntryVector entries({"a.txt"});
            TRunUndo undo(directory, TRunUndo::Bytes(directory, entries, true), "old", "new", storeFolder);
            if (!undo.Keeps()) return "no record: " + undo.WhyNot();
            TStringList workingList;
            ReplaceInFiles(directory, entries, "old", "new", true, workingList, note);
            undo.End(note);
        }
        told += top.Read("closed/a.txt") + "|" + top.Read("closed/a.txt.BAK") + "|";
        const TDirectory directory(top / "closed");
        const TUndoStore store(storeFolder);
        const TFileKey key = directory.Key();
        const std::optional<TUndoRecord> record = store.ToUndo(&key);
        if (!record) return told + "no record";
        const TUndoAccount account =
            UndoRun(directory, store, *record, false, note,
                    [&told](const AnsiString& shown, const AnsiString& what) { told += shown + ": " + what + "|"; });
        return told + std::to_string(account.restored) + " restored";
    });
    ::chmod((top / "closed").c_str(), 0755);
    EXPECT_EQ(outcome, "new\n|old\n|1 restored");
    EXPECT_EQ(top.Read("closed/a.txt"), "old\n");
    EXPECT_EQ(top.Read("closed/a.txt.BAK"), "an earlier backup\n");
    struct stat after;
    ASSERT_EQ(::stat((top / "closed/a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not rewritten in place";
}

// A rewrite in place killed half-way leaves the file neither as it was nor
// as the run would have left it: undo gives it back its kept copy.
TEST_F(UndoRunTest, ARewriteInPlaceCutShortIsRestoredFromItsKeptCopy)
{
    const TemporaryDirectory top;
    top.OpenToAll();
    ASSERT_EQ(::mkdir((top / "closed").c_str(), 0777), 0);
    const AnsiString old = "old" + AnsiString(5000, 'o') + "\n";
    top.Write("closed/a.txt", old, 0666);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((top / "closed/a.txt").c_str(), UnprivilegedUid, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod((top / "closed").c_str(), 0555), 0);
    const AnsiString storeFolder = top / "store";
    const std::string killed = RunUnprivileged([&] {
        const TScopedOverride<std::function<void(TSaveStep, const AnsiString&)>> seam(
            SaveSeam, [](TSaveStep step, const AnsiString&) {
                if (step == TSaveStep::DataFlushed) ::raise(SIGKILL);
            });
        const TDirectory directory(top / "closed");
        const TEntryVector entries({"a.txt"});
        TRunUndo undo(directory, TRunUndo::Bytes(directory, entries, false), "old", "new", storeFolder);
        TStringList workingList;
        ReplaceInFiles(directory, entries, "old", "new", false, workingList, [](const Exception&) {});
        return std::string("not killed");
    });
    EXPECT_EQ(killed.rfind("child failed", 0), 0u) << killed;
    // Half of it written, as a kill in the middle leaves it.
    FILE* file = std::fopen((top / "closed/a.txt").c_str(), "r+");
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    const std::string undone = RunUnprivileged([&] {
        std::string told;
        const TDirectory directory(top / "closed");
        const TUndoStore store(storeFolder);
        const TFileKey key = directory.Key();
        const std::optional<TUndoRecord> record = store.ToUndo(&key);
        if (!record) return std::string("no record");
        const TUndoAccount account = UndoRun(
            directory, store, *record, false, [&told](const Exception& e) { told += e.Message() + "|"; },
            [&told](const AnsiString& shown, const AnsiString& what) { told += shown + ": " + what + "|"; });
        return told + std::to_string(account.restored) + " restored";
    });
    ::chmod((top / "closed").c_str(), 0755);
    EXPECT_EQ(undone, "1 restored");
    EXPECT_TRUE(top.Read("closed/a.txt") == old);
}

// With a record kept, a write that keeps the file's size and puts its
// modification time back, made just before the record keeps the file, is
// still found: the file is left as that write left it, as without a record.
TEST_F(UndoRunTest, AWriteThatPutsTheTimeBackJustBeforeTheKeepIsFound)
{
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old one\n");
    const TScopedOverride<std::function<int(TUndoStep, const AnsiString&)>> seam(
        UndoSeam, [&dir](TUndoStep step, const AnsiString& name) {
            if (step != TUndoStep::Keep || !name.ends_with("a.txt")) return 0;
            struct stat st;
            ::stat((dir / "a.txt").c_str(), &st);
            FILE* file = std::fopen((dir / "a.txt").c_str(), "r+");
            std::fputs("OLD", file);
            std::fclose(file);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0);
            return 0;
        });
    const TDirectory directory(dir.Path(), true);
    const TEntryVector entries({"a.txt"});
    TRunUndo undo(directory, TRunUndo::Bytes(directory, entries, false), "old", "new", state.Path());
    std::vector<AnsiString> errors;
    TStringList workingList;
    ReplaceInFiles(directory, entries, "old", "new", false, workingList,
                   [&errors](const Exception& e) { errors.push_back(e.Message()); });
    undo.End([](const Exception& e) { ADD_FAILURE() << e.Message(); });
    EXPECT_EQ(errors, std::vector<AnsiString>{"Cannot write file \"" + dir / "a.txt" +
                                              "\": The file changed since it was read"});
    EXPECT_EQ(dir.Read("a.txt"), "OLD one\n");
}

// The store is opened once and judged by what was opened: a link in its
// place, or a folder others may write to, keeps no record and says why.
TEST_F(UndoRunTest, AStoreThatIsALinkOrWritableByOthersKeepsNoRecord)
{
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old");
    ASSERT_EQ(::mkdir((state / "real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((state / "real").c_str(), (state / "linked").c_str()), 0);
    ASSERT_EQ(::mkdir((state / "shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((state / "shared").c_str(), 0770), 0);
    for (const char* store : {"linked", "shared"}) {
        SCOPED_TRACE(store);
        const TDirectory directory(dir.Path(), true);
        const TRunUndo undo(directory, 3, "old", "new", state / store);
        EXPECT_FALSE(undo.Keeps());
        EXPECT_NE(undo.WhyNot().find(state / store), AnsiString::npos) << undo.WhyNot();
        EXPECT_TRUE(undo.WhyNot().ends_with(": this run keeps no undo record")) << undo.WhyNot();
    }
    EXPECT_EQ(dir.Read("a.txt"), "old");
}
#endif

} // namespace
