// An undo record never makes a run worse, and an undo never says "restored"
// for a file it did not give back its bytes: faults at each seam of keeping
// the record, a full store, and files changed after the run by others.
#include "BatchDriver.h"
#include "SmallFileSystem.h"
#include "TestUser.h"

#include "engine/ReplaceInFiles.h"
#include "engine/RunUndo.h"
#include "engine/UndoRun.h"
#include "files/EntryVector.h"
#include "files/SaveSeam.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "undo/UndoSeam.h"
#include "undo/UndoStore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int Files = 6;

AnsiString FileName(int i) { return "f" + std::to_string(i) + ".txt"; }
AnsiString Old(int i) { return "old " + std::to_string(i) + AnsiString(3000, 'x') + "\r\n"; }
AnsiString New(int i) { return "new " + std::to_string(i) + AnsiString(3000, 'x') + "\r\n"; }

// A fault at one seam of keeping the record: at the how-manyth time the step
// comes, it fails with error, or the run is killed there (error 0).
struct TRecordFault {
    const char* name;
    TUndoStep step;
    int at;
    int error;
    // For a failure: how many files the record still covers (-1: as its
    // groups fell, which the run's timing decides).
    int covered;
};

// A fault at a save's rename: another program writes the file first, or the
// run is killed just after it.
struct TRenameFault {
    const char* name;
    bool kill;
};

class UndoRecordFaults : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting the store's small file system needs root";
        state = std::make_unique<TSmallFileSystem>(top / "state", "4m");
        if (!state->Mounted()) GTEST_SKIP() << state->Reason();
        ASSERT_EQ(::chmod((top / "state").c_str(), 0777), 0);
        top.OpenToAll();
    }

    // The run as the unprivileged user, in a child: the files written, then
    // the run with its record, the step's fault made to happen as told.
    // What it reported, or "child failed" where it was killed.
    std::string Run(const std::function<int(TUndoStep, const AnsiString&)>& undoSeam,
                    const std::function<void(TSaveStep, const AnsiString&)>& saveSeam)
    {
        return RunUnprivileged([&] {
            ::mkdir((top / "work").c_str(), 0755);
            for (int i = 0; i < Files; ++i) top.Write("work/" + FileName(i), Old(i));
            std::string told;
            const auto note = [&told](const Exception& e) { told += e.Message() + "|"; };
            const TDirectory directory(top / "work");
            std::vector<AnsiString> names;
            for (int i = 0; i < Files; ++i) names.push_back(FileName(i));
            const TEntryVector entries(names);
            TRunUndo undo(directory, TRunUndo::Bytes(directory, entries, false), "old", "new", Store());
            if (!undo.Keeps()) return "no record: " + undo.WhyNot();
            UndoSeam = undoSeam;
            SaveSeam = saveSeam;
            TStringList workingList;
            ReplaceInFiles(directory, entries, "old", "new", false, workingList, note);
            undo.End(note);
            UndoSeam = nullptr;
            SaveSeam = nullptr;
            return told + "note: " + undo.Stopped();
        });
    }

    // The last run's undo as the unprivileged user: "R C F K D" (restored,
    // changed, failed, the files the record holds, its damaged lines), or
    // "no record".
    std::string Undo()
    {
        return RunUnprivileged([&] {
            const TDirectory directory(top / "work");
            const TUndoStore store(Store());
            const TFileKey key = directory.Key();
            const std::optional<TUndoRecord> record = store.ToUndo(&key);
            if (!record) return std::string("no record");
            std::string told;
            const TUndoAccount account = UndoRun(
                directory, store, *record, false, [&told](const Exception& e) { told += e.Message() + "|"; },
                [&told](const AnsiString& shown, const AnsiString& what) { told += shown + ": " + what + "|"; });
            return told + std::to_string(account.restored) + " " + std::to_string(account.changed) + " " +
                   std::to_string(account.failed) + " " + std::to_string(record->Files()) + " " +
                   std::to_string(record->damaged);
        });
    }

    AnsiString Store() const { return top / "state/undo"; }

    // The files of the store's records beside their records: only kept
    // copies that an entry names.
    void ExpectNoStrayKeptFile()
    {
        const std::string stray = RunUnprivileged([&] {
            std::string found;
            const TUndoStore store(Store());
            for (const TUndoRecord& record : store.Records()) {
                std::set<AnsiString> named{"record"};
                for (const TUndoEntry& entry : record.entries)
                    if (!entry.kept.empty()) named.insert(entry.kept);
                DIR* folder = ::opendir(store.RecordFolder(record).c_str());
                if (!folder) return std::string("cannot open ") + store.RecordFolder(record);
                while (const dirent* file = ::readdir(folder))
                    if (file->d_name[0] != '.' && !named.count(file->d_name)) found += file->d_name + std::string(" ");
                ::closedir(folder);
            }
            return found;
        });
        EXPECT_EQ(stray, "") << "kept files that no entry names";
    }

    const TemporaryDirectory top;
    std::unique_ptr<TSmallFileSystem> state;
};

// A step that fails never fails a file: the record stops there and says so
// once, the run changes every file as without a record, and the undo gives
// back exactly the files the record covers, from whole lines only. A kill at
// any step leaves no file replaced that the record does not cover.
TEST_F(UndoRecordFaults, ASeamThatFailsStopsTheRecordAndAKillLeavesEveryFileCovered)
{
    // clang-format off
    const TRecordFault cases[] = {
        {"the record's file cannot be made (no descriptor)", TUndoStep::Create, 1, EMFILE, 0},
        {"a keep fails (no descriptor)",                     TUndoStep::Keep,   3, EMFILE, 2},
        {"a copy is cut short (no room)",                    TUndoStep::Copy,   3, ENOSPC, 2},
        {"an append is cut short (no room)",                 TUndoStep::Append, 2, ENOSPC, -1},
        {"a flush fails",                                    TUndoStep::Flush,  1, EIO,    -1},
        {"killed as a file is kept",                         TUndoStep::Keep,   3, 0,      -1},
        {"killed in a copy",                                 TUndoStep::Copy,   2, 0,      -1},
        {"killed as lines are appended",                     TUndoStep::Append, 2, 0,      -1},
        {"killed as the record is flushed",                  TUndoStep::Flush,  1, 0,      -1},
    };
    // clang-format on
    for (const TRecordFault& c : cases) {
        SCOPED_TRACE(c.name);
        ::system(("rm -rf '" + top / "work" + "' '" + Store() + "'").c_str());
        int seen = 0;
        const std::string ran = Run(
            [&](TUndoStep step, const AnsiString&) {
                if (step != c.step || ++seen != c.at) return 0;
                if (c.error == 0) ::raise(SIGKILL);
                return c.error;
            },
            nullptr);
        int changed = 0;
        for (int i = 0; i < Files; ++i) {
            const AnsiString bytes = top.Read("work/" + FileName(i));
            EXPECT_TRUE(bytes == Old(i) || bytes == New(i)) << FileName(i);
            changed += bytes == New(i);
        }
        const std::string undone = Undo();
        if (c.error != 0) {
            // Nothing failed, and the note says why the record stopped.
            EXPECT_EQ(ran.rfind("note: from f", 0), 0u) << ran;
            EXPECT_TRUE(ran.ends_with(" on, this run keeps no undo record: " + std::string(std::strerror(c.error))))
                << ran;
            EXPECT_EQ(changed, Files);
            if (undone == "no record") {
                EXPECT_LE(c.covered, 0);
            } else {
                int restored = -1;
                int files = -2;
                int damaged = -1;
                char told = 0;
                ASSERT_EQ(std::sscanf(undone.c_str(), "%d 0 0 %d %d%c", &restored, &files, &damaged, &told), 3)
                    << undone;
                EXPECT_EQ(restored, files);
                EXPECT_EQ(damaged, 0);
                if (c.covered >= 0) {
                    EXPECT_EQ(restored, c.covered);
                }
            }
            int back = 0;
            for (int i = 0; i < Files; ++i) back += top.Read("work/" + FileName(i)) == Old(i);
            EXPECT_EQ(back, undone == "no record" ? 0 : std::atoi(undone.c_str()));
            // A copy cut short, or kept for lines that never came, goes.
            ExpectNoStrayKeptFile();
        } else {
            EXPECT_EQ(ran.rfind("child failed", 0), 0u) << ran;
            // Every file the killed run replaced is covered.
            for (int i = 0; i < Files; ++i)
                EXPECT_TRUE(top.Read("work/" + FileName(i)) == Old(i)) << FileName(i) << " not restored: " << undone;
        }
    }
}

// A save that fails at its rename never took its name: the record says so,
// its undo counts only the files the run changed and leaves that one to the
// program that wrote it. A kill just after a rename leaves it covered.
TEST_F(UndoRecordFaults, ARenameThatFailsIsNotCountedAndAKillAfterOneIsCovered)
{
    // clang-format off
    const TRenameFault cases[] = {
        {"another program writes f2.txt just before its rename", false},
        {"killed just after the rename of f2.txt",             true},
    };
    // clang-format on
    for (const TRenameFault& c : cases) {
        SCOPED_TRACE(c.name);
        ::system(("rm -rf '" + top / "work" + "' '" + Store() + "'").c_str());
        const std::string ran = Run(nullptr, [&](TSaveStep step, const AnsiString& name) {
            if (name != FileName(2)) return;
            if (c.kill && step == TSaveStep::Renamed) ::raise(SIGKILL);
            if (!c.kill && step == TSaveStep::BeforeRename) top.Write("work/" + FileName(2), "theirs\n");
        });
        if (c.kill) {
            EXPECT_EQ(ran.rfind("child failed", 0), 0u) << ran;
            const std::string undone = Undo();
            for (int i = 0; i < Files; ++i)
                EXPECT_TRUE(top.Read("work/" + FileName(i)) == Old(i)) << FileName(i) << ": " << undone;
            continue;
        }
        EXPECT_NE(ran.find("f2.txt\": The file changed since it was read|"), std::string::npos) << ran;
        EXPECT_EQ(Undo(), "5 0 0 5 0");
        EXPECT_EQ(top.Read("work/" + FileName(2)), "theirs\n");
        for (int i = 0; i < Files; ++i) {
            if (i != 2) {
                EXPECT_TRUE(top.Read("work/" + FileName(i)) == Old(i)) << FileName(i);
            }
        }
    }
}

// The store on a small file system, the run's user's own: the files would
// fit, but not with the backups the run overwrites and keeps. The run is
// told before it starts and changes every file, failing none; the store's
// file system is left its room.
TEST(UndoStoreFull, TheBackupsARunOverwritesCountAndNoFileFails)
{
    std::string whyNot;
    const std::optional<TRunAs> user = FindOrCreateTestUser(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    const TemporaryDirectory top;
    TSmallFileSystem small(top / "state", "2m");
    if (!small.Mounted()) GTEST_SKIP() << small.Reason();
    top.MakeDirectory("work");
    for (int i = 0; i < 20; ++i) {
        top.Write("work/f" + std::to_string(i) + ".htm", "old " + AnsiString(5000, 'x'));
        top.Write("work/f" + std::to_string(i) + ".htm.BAK", AnsiString(200000, 'b'));
    }
    top.OpenToAll();
    GiveTo(user, top / "work");
    GiveTo(user, top / "state");
    const AnsiString home = top / "state";
    TBatchOptions options;
    options.runAs = user;
    options.backup = true;
    options.keepUndo = true;
    ::setenv("XDG_STATE_HOME", home.c_str(), 1);
    const TBatchResult result = RunBatch(top / "work", "*.htm", "old", "new", options);
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(result.exitCode, 0) << Joined(result.errors);
    EXPECT_EQ(result.account, "20 changed, 0 without a match, 0 failed");
    ASSERT_EQ(result.errors.size(), 1u) << Joined(result.errors);
    EXPECT_NE(result.errors[0].find("more than the undo records may keep"), AnsiString::npos) << result.errors[0];
    struct statvfs fs;
    ASSERT_EQ(::statvfs(home.c_str(), &fs), 0);
    EXPECT_GE(fs.f_bavail * 10, fs.f_blocks) << "the store's file system is full";
}

// After the run the file is saved as editors save (a new file renamed over
// it), with the store on another file system, so that the original's inode
// is freed and its number may be the new file's: undo tells it changed, and
// leaves the later edit.
TEST(UndoAfterAnEditorsSave, TheNewFileIsChangedSinceTheRunEvenUnderTheOriginalsNumber)
{
    const TStateHome stateHome;
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the store's file system needs root";
    TSmallFileSystem small(stateHome.Folder(), "4m");
    if (!small.Mounted()) GTEST_SKIP() << small.Reason();
    const TemporaryDirectory dir;
    TBatchOptions options;
    options.keepUndo = true;
    bool reused = false;
    for (int attempt = 0; attempt < 10 && !reused; ++attempt) {
        dir.Write("a.txt", "Table one, old\n");
        struct stat before;
        ASSERT_EQ(::stat((dir / "a.txt").c_str(), &before), 0);
        ASSERT_TRUE(Ended(RunBatch(dir.Path(), "*.txt", "old", "new", options)));
        dir.Write(".a.txt.edit", "Table one, later\n");
        ASSERT_EQ(::rename((dir / ".a.txt.edit").c_str(), (dir / "a.txt").c_str()), 0);
        struct stat after;
        ASSERT_EQ(::stat((dir / "a.txt").c_str(), &after), 0);
        reused = after.st_ino == before.st_ino;
        TBatchOptions undoing = options;
        undoing.leading = {"--undo"};
        const TBatchResult undone = RunBatchWith({dir.Path()}, undoing);
        EXPECT_EQ(undone.errors, (std::vector<AnsiString>{"a.txt: changed since the run: left as it is",
                                                          "0 restored, 1 changed since the run, 0 failed"}));
        EXPECT_EQ(dir.Read("a.txt"), "Table one, later\n");
    }
    if (!reused) std::printf("the original's inode number was never the new file's\n");
}

// An original with a second name elsewhere, appended to through it after
// the run: undo gives back what the file held before the run, never the
// later bytes (the original is kept as a copy, not a link).
TEST(UndoOfAFileWithAnotherLink, GivesBackWhatItHeldNotWhatWasWrittenThroughTheLink)
{
    const TStateHome state;
    const TemporaryDirectory dir;
    dir.MakeDirectory("work");
    dir.Write("work/a.txt", "Table one\n");
    ASSERT_EQ(::link((dir / "work/a.txt").c_str(), (dir / "elsewhere.txt").c_str()), 0);
    TBatchOptions options;
    options.keepUndo = true;
    ASSERT_TRUE(Ended(RunBatch(dir / "work", "*.txt", "one", "two", options)));
    ASSERT_EQ(dir.Read("work/a.txt"), "Table two\n");
    FILE* elsewhere = std::fopen((dir / "elsewhere.txt").c_str(), "a");
    ASSERT_NE(elsewhere, nullptr);
    std::fputs("and later text\n", elsewhere);
    std::fclose(elsewhere);
    options.leading = {"--undo"};
    const TBatchResult undone = RunBatchWith({dir / "work"}, options);
    EXPECT_EQ(undone.errors, (std::vector<AnsiString>{"1 restored, 0 changed since the run, 0 failed"}));
    EXPECT_EQ(dir.Read("work/a.txt"), "Table one\n");
}

// A run with undo that runs short of file descriptors fails files for want
// of them, or keeps no record from one on, but never takes the record's own
// links for another program's write ("changed since it was read"); where the
// record kept up, its undo gives every file back.
TEST(UndoShortOfDescriptors, NoFileIsSaidToHaveChangedAndEveryChangedOneIsUndone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own checks of memory need file descriptors, and report what they cannot check";
#endif
    const TStateHome state;
    const TemporaryDirectory dir;
    constexpr int Many = 60;
    for (int i = 0; i < Many; ++i) dir.Write(FileName(i), Old(i));
    TBatchOptions options;
    options.keepUndo = true;
    options.openFilesLimit = 30;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const TBatchResult result = RunBatch(dir.Path(), "*.txt", "old", "new", options);
        bool stopped = false;
        for (const AnsiString& error : result.errors) {
            EXPECT_EQ(error.find("changed since it was read"), AnsiString::npos) << error;
            stopped = stopped || error.find("keeps no undo record") != AnsiString::npos;
        }
        TBatchOptions undoing;
        undoing.keepUndo = true;
        undoing.leading = {"--undo"};
        const TBatchResult undone = RunBatchWith({dir.Path()}, undoing);
        for (int i = 0; i < Many; ++i) {
            const AnsiString bytes = dir.Read(FileName(i));
            EXPECT_TRUE(bytes == Old(i) || (stopped && bytes == New(i)))
                << FileName(i) << ": " << Joined(undone.errors);
            dir.Write(FileName(i), Old(i));
        }
    }
}

} // namespace
