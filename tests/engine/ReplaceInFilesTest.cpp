#include "engine/ReplaceInFiles.h"

#include "engine/ReplaceRepeated.h"
#include "support/ScopedOverride.h"
#include "support/SystemReasons.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"
#include "files/EntryVector.h"
#include "files/SaveSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <fcntl.h>
#include <mutex>
#include <thread>
#if defined(_WIN32)
#include <windows.h>
#else
#include "support/Unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class ReplaceInFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(workingDirectory.Enter(dir.Path())); }

    // Runs over names and returns the messages reported, in order.
    std::vector<AnsiString> Run(std::vector<AnsiString> names, const AnsiString& search, const AnsiString& replace,
                                bool backups, TLineEnds lineEnds = SystemLineEnds)
    {
        std::vector<AnsiString> errors;
        TStringList workingList;
        TReadRules rules;
        rules.lineEnds = lineEnds;
        ReplaceInFiles(
            TEntryVector(std::move(names)), search, replace, backups, workingList,
            [&](const Exception& e) { errors.push_back(e.Message()); }, nullptr, rules);
        return errors;
    }

    // The directory goes after the current directory is back: a directory
    // that is some process's current one cannot be removed on Windows.
    TemporaryDirectory dir;
    TWorkingDirectoryGuard workingDirectory;
};

TEST_F(ReplaceInFilesTest, FileWithoutTheTextIsLeftAsItWasAndGetsNoBackup)
{
    const AnsiString content = "no match here\nmixed\r\nends\rwithout break";
    dir.Write("a.htm", content);
    dir.Write("empty.htm", "");
    EXPECT_TRUE(Run({"a.htm", "empty.htm"}, "zzz", "y", true).empty());
    EXPECT_EQ(dir.Read("a.htm"), content);
    EXPECT_EQ(dir.Read("empty.htm"), "");
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"a.htm", "empty.htm"}));
}

TEST_F(ReplaceInFilesTest, RewrittenFileAndBackupHaveCrLfLineEnds)
{
    dir.Write("page.htm", "one old\ntwo\rthree old");
    EXPECT_TRUE(Run({"page.htm"}, "old", "new", true, TLineEnds::CrLf).empty());
    EXPECT_EQ(dir.Read("page.htm"), "one new\r\ntwo\r\nthree new\r\n");
    EXPECT_EQ(dir.Read("page.htm.BAK"), "one old\r\ntwo\r\nthree old\r\n");
}

#if !defined(_WIN32)
// Modes, users and links: what Windows has of them is in Win32FileTest.
TEST_F(ReplaceInFilesTest, BackupOfAPrivateFileIsPrivateToo)
{
    dir.Write("diary.txt", "old\r\n", 0600);
    EXPECT_TRUE(Run({"diary.txt"}, "old", "new", true).empty());
    struct stat st;
    ASSERT_EQ(::stat((dir / "diary.txt.BAK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((dir / "diary.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
#endif

TEST_F(ReplaceInFilesTest, SearchTextSpansALineBreakOfAnLfOnlyFile)
{
    dir.Write("a.txt", "first\nsecond\nthird\n");
    EXPECT_TRUE(Run({"a.txt"}, "first\r\nsecond", "both", false, TLineEnds::CrLf).empty());
    EXPECT_EQ(dir.Read("a.txt"), "both\r\nthird\r\n");
    EXPECT_FALSE(dir.Exists("a.txt.BAK"));
}

TEST_F(ReplaceInFilesTest, SecondRunOverwritesTheBackupAndAStarStarRunLeavesItsOwnBackups)
{
    dir.Write("Page.HTM", "x\r\n");
    Run({"Page.HTM"}, "x", "xy", true);
    EXPECT_EQ(dir.Read("Page.HTM.BAK"), "x\r\n");
    EXPECT_EQ(dir.Read("Page.HTM"), AnsiString("x") + AnsiString(1000, 'y') + "\r\n");

    Run({"Page.HTM"}, "yy", "z", true);
    EXPECT_EQ(dir.Read("Page.HTM.BAK"), AnsiString("x") + AnsiString(1000, 'y') + "\r\n");

    // Listed after its file, the backup holds that file's new backup when its
    // turn comes: this run wrote it, so it keeps the original.
    EXPECT_TRUE(Run({"Page.HTM", "Page.HTM.BAK"}, "x", "w", true).empty());
    EXPECT_EQ(dir.Read("Page.HTM"), AnsiString("w") + AnsiString(500, 'z') + "\r\n");
    EXPECT_EQ(dir.Read("Page.HTM.BAK"), AnsiString("x") + AnsiString(500, 'z') + "\r\n");
    EXPECT_FALSE(dir.Exists("Page.HTM.BAK.BAK"));
}

TEST_F(ReplaceInFilesTest, ErrorsAreReportedOncePerFileAndTheRunGoesOn)
{
    dir.Write("a.htm", "text\r\n");
    dir.Write("b.htm", "text\r\n");
    dir.Write("d.htm", "text\r\n");
    dir.MakeDirectory("b.htm.BAK");
    dir.MakeDirectory("c.htm");

    const auto errors = Run({"a.htm", "b.htm", "c.htm", "gone.htm", "d.htm"}, "text", "done", true);

    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Cannot create file \"b.htm.BAK\": Is a directory");
    EXPECT_EQ(errors[1], "Cannot open file \"c.htm\": Is a directory");
    EXPECT_EQ(errors[2], AnsiString("Cannot open file \"gone.htm\": ") + MissingFileReason);
    EXPECT_EQ(dir.Read("a.htm"), "done\r\n");
    EXPECT_EQ(dir.Read("b.htm"), "text\r\n") << "a failed backup leaves its file untouched";
    EXPECT_EQ(dir.Read("d.htm"), "done\r\n");
}

#if !defined(_WIN32)
// A large file is written while its result is built: the bytes, the backup,
// the read-only refusal after the backup and the rewrite in place of a
// directory that refuses new files must be those of the small-file path,
// with CR LF line ends and with the file's own.
TEST_F(ReplaceInFilesTest, LargeFileWrittenWhileItsResultIsBuiltGivesTheSameBytes)
{
    AnsiString text;
    for (int line = 0; text.size() < (24u << 20); ++line)
        text += "line " + std::to_string(line) + (line % 4999 == 0 ? " needle\n" : "\n");
    // Replaced with its line break, it leaves the text without a final one.
    text += "the last line's needle";
    const AnsiString loaded = [&] {
        TStringList list;
        list.SetText(text);
        return list.Text();
    }();
    const AnsiString search = "needle\r\n";
    const AnsiString replace = "pin\r\npoint ";
    // Kept, the text's breaks are all LF, and the replacement's become LF
    // too; no occurrence feeds another.
    AnsiString kept = text;
    for (std::size_t at = 0; (at = kept.find("needle\n", at)) != AnsiString::npos; at += 10)
        kept.replace(at, 7, "pin\npoint ");
    const struct {
        TLineEnds lineEnds;
        AnsiString expected, backup;
    } forms[] = {
        {TLineEnds::CrLf, ReplaceRepeated(loaded, search, replace) + "\r\n", loaded},
        {TLineEnds::Keep, kept, text},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.lineEnds == TLineEnds::Keep ? "kept" : "crlf");
        ASSERT_GT(form.expected.size(), 24u << 20);
        const TemporaryDirectory run;
        run.OpenToAll();
        ASSERT_EQ(::mkdir((run / "closed").c_str(), 0777), 0);
        run.Write("big.txt", text, 0666);
        run.Write("locked.txt", text, 0444);
        run.Write("closed/big.txt", text, 0666);
        ASSERT_EQ(::chmod((run / "closed").c_str(), 0555), 0);

        const std::string outcome = RunUnprivileged([&] {
            std::string messages;
            auto note = [&](const Exception& e) { messages += e.Message() + "|"; };
            TStringList workingList;
            TReadRules rules;
            rules.lineEnds = form.lineEnds;
            ReplaceInFiles(TDirectory(run.Path()), TEntryVector({"big.txt", "locked.txt"}), search, replace, true,
                           workingList, note, nullptr, rules);
            ReplaceInFiles(TDirectory(run / "closed"), TEntryVector({"big.txt"}), search, replace, false, workingList,
                           note, nullptr, rules);
            return messages;
        });
        ::chmod((run / "closed").c_str(), 0755);
        EXPECT_EQ(outcome, "Cannot create file \"locked.txt\": the file is read-only|");
        EXPECT_TRUE(run.Read("big.txt") == form.expected);
        EXPECT_TRUE(run.Read("big.txt.BAK") == form.backup);
        EXPECT_TRUE(run.Read("locked.txt") == text) << "a read-only file stays as it was";
        EXPECT_FALSE(run.Exists("locked.txt.BAK")) << "a file refused gets no backup";
        EXPECT_TRUE(run.Read("closed/big.txt") == form.expected) << "rewritten in place";
        for (const AnsiString& name : run.Names()) EXPECT_NE(name.rfind(".swapster-", 0), 0u) << name;
    }
}

TEST_F(ReplaceInFilesTest, ReadOnlyFileWithTheTextIsReportedAndOneWithoutItIsNot)
{
    dir.OpenToAll();
    dir.Write("locked.htm", "text\n", 0444);
    dir.Write("plain.htm", "other\n", 0444);
    dir.Write("free.htm", "text\n", 0666);
    dir.Write("secret.htm", "text\n", 0000);
    const std::string outcome = RunUnprivileged([&] {
        std::string messages;
        for (const AnsiString& m : Run({"free.htm", "locked.htm", "plain.htm", "secret.htm"}, "text", "new", false))
            messages += m + "|";
        return messages;
    });
    // The mode is the reason where it is what refuses the write.
    EXPECT_EQ(outcome, "Cannot create file \"locked.htm\": the file is read-only|"
                       "Cannot open file \"secret.htm\": Permission denied|");
    EXPECT_EQ(dir.Read("locked.htm"), "text\n");
    EXPECT_EQ(dir.Read("plain.htm"), "other\n");
    EXPECT_EQ(dir.Read("free.htm"), "new\n");
}
#endif

// What reaches the disk when: each file's bytes before the rename that makes
// them its content, a backup before its file is replaced, and the directory's
// renames before the run returns. Saves are grouped and flushed together, so
// only the order of each file's own steps is fixed.
TEST_F(ReplaceInFilesTest, DataReachesTheDiskBeforeItsRenameAndTheDirectoryBeforeTheRunEnds)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back("f" + std::to_string(i) + ".htm");
        dir.Write(names.back(), "text\r\n");
    }
    std::mutex lock;
    std::vector<std::pair<TSaveStep, AnsiString>> steps;
    std::vector<AnsiString> errors;
    {
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                       const std::lock_guard guard(lock);
                                       steps.emplace_back(step, name);
                                   }));
        errors = Run(names, "text", "done", true);
    }
    EXPECT_TRUE(errors.empty());

    auto at = [&steps](TSaveStep step, const AnsiString& name) {
        const auto found = std::find(steps.begin(), steps.end(), std::make_pair(step, name));
        EXPECT_NE(found, steps.end()) << static_cast<int>(step) << " " << name;
        return found - steps.begin();
    };
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(TSaveStep::DirectoryFlushed, AnsiString(".")));
    long lastRename = -1;
    for (const AnsiString& name : names) {
        const AnsiString backup = name + ".BAK";
        EXPECT_LT(at(TSaveStep::DataFlushed, backup), at(TSaveStep::Renamed, backup)) << backup;
        EXPECT_LT(at(TSaveStep::DataFlushed, name), at(TSaveStep::BeforeRename, name)) << name;
        EXPECT_LT(at(TSaveStep::BeforeRename, name), at(TSaveStep::Renamed, name)) << name;
        EXPECT_LT(at(TSaveStep::Renamed, backup), at(TSaveStep::Renamed, name)) << "backup after " << name;
        // Names are taken in the order of the files.
        EXPECT_GT(at(TSaveStep::Renamed, backup), lastRename) << name;
        lastRename = at(TSaveStep::Renamed, name);
        EXPECT_EQ(dir.Read(name), "done\r\n");
    }
}

// A file whose new content still waits to take its name is read, under
// another name of it, as the run left it: as one file at a time would. (On
// Windows a file open for the read of its second name would also keep the
// first from taking its new content.)
TEST_F(ReplaceInFilesTest, FileUnderAnotherNameIsReadAsTheRunLeftIt)
{
    namespace fs = std::filesystem;
    struct TCase {
        const char* name;
        std::function<void(const fs::path& to, const fs::path& other)> make;
        // What the second name holds after the run, and whether it got a backup.
        AnsiString second;
        bool secondBackup;
    };
    // clang-format off
    const TCase cases[] = {
#if !defined(_WIN32)
        {"a link, which leads to the new content", [](const fs::path&, const fs::path& other) { fs::create_symlink("a.htm", other); }, "two\r\n", false},
#endif
        {"a second link to the old content (a hard link)", [](const fs::path& to, const fs::path& other) { fs::create_hard_link(to, other); }, "two\r\n", true},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const AnsiString& name : dir.Names()) fs::remove(dir / name);
        dir.Write("a.htm", "one\r\n");
        c.make(fs::path(dir / "a.htm"), fs::path(dir / "other.htm"));
        EXPECT_EQ(Run({"a.htm", "other.htm"}, "one", "two", true), std::vector<AnsiString>{});
        EXPECT_EQ(dir.Read("a.htm"), "two\r\n");
        EXPECT_EQ(dir.Read("a.htm.BAK"), "one\r\n");
        EXPECT_EQ(dir.Read("other.htm"), c.second);
        EXPECT_EQ(dir.Exists("other.htm.BAK"), c.secondBackup);
    }
}

// A file that the run leaves alone, read ahead of its turn, is not held once
// its turn has passed: here a backup of a later file takes its name.
TEST_F(ReplaceInFilesTest, FileLeftAloneIsFreeForALaterSaveToReplace)
{
    dir.Write("a.htm", "text\r\n");
    dir.Write("b.htm.BAK", "earlier\r\n");
    dir.Write("b.htm", "text\r\n");
    EXPECT_EQ(Run({"a.htm", "b.htm.BAK", "b.htm"}, "text", "done", true), std::vector<AnsiString>{});
    EXPECT_EQ(dir.Read("b.htm.BAK"), "text\r\n");
    EXPECT_EQ(dir.Read("b.htm"), "done\r\n");
}

// The run goes on to the next files while the saves of the earlier ones wait
// for the disk: here the first save's flush waits until the run has started
// a later file. (Were the saves made on the run's thread, the run would wait
// for that flush, which the seam would then report.)
TEST_F(ReplaceInFilesTest, RunGoesOnWhileTheSavesOfEarlierFilesWaitForTheDisk)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("f" + std::to_string(i) + ".htm");
        dir.Write(names.back(), "text\r\n");
    }
    class TStarts : public TRunObserver {
    public:
        void FileStarting(std::size_t index, std::size_t) override
        {
            const std::lock_guard guard(lock);
            started = index;
            changed.notify_all();
        }
        std::mutex lock;
        std::condition_variable changed;
        std::size_t started = 0;
    } starts;
    const std::thread::id run = std::this_thread::get_id();
    bool onTheRunsThread = false;
    bool laterFileStarted = false;
    {
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                       if (step != TSaveStep::DataFlushed || name != "f0.htm.BAK") return;
                                       if (std::this_thread::get_id() == run) {
                                           onTheRunsThread = true;
                                           return;
                                       }
                                       // Only a guard against a hang: the run needs no time to get there.
                                       std::unique_lock guard(starts.lock);
                                       laterFileStarted = starts.changed.wait_for(guard, std::chrono::minutes(2),
                                                                                  [&] { return starts.started >= 3; });
                                   }));
        std::vector<AnsiString> errors;
        TStringList workingList;
        ReplaceInFiles(
            TEntryVector(names), "text", "done", true, workingList,
            [&](const Exception& e) { errors.push_back(e.Message()); }, &starts);
        EXPECT_TRUE(errors.empty());
    }
    EXPECT_FALSE(onTheRunsThread);
    EXPECT_TRUE(laterFileStarted);
    for (const AnsiString& name : names) EXPECT_EQ(dir.Read(name), "done\r\n");
}

#if !defined(_WIN32)
// A large file is written in pieces as its result is made: small ones are
// gathered, larger ones written as they come, and the bytes must come out in
// their order whatever the distance between the occurrences.
TEST_F(ReplaceInFilesTest, LargeFileWrittenInPiecesKeepsTheirOrder)
{
    for (const std::size_t apart : {std::size_t{40} << 10, std::size_t{100} << 10, std::size_t{600} << 10}) {
        SCOPED_TRACE("occurrences " + std::to_string(apart) + " bytes apart");
        AnsiString text;
        std::size_t next = apart;
        for (int line = 0; text.size() < (20u << 20); ++line) {
            text += "line " + std::to_string(line);
            if (text.size() >= next) {
                text += " needle";
                next += apart;
            }
            text += "\r\n";
        }
        dir.Write("big.txt", text);
        TStringList workingList;
        std::vector<AnsiString> errors;
        ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"big.txt"}), "needle", "pin", false, workingList,
                       [&](const Exception& e) { errors.push_back(e.Message()); });
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(dir.Read("big.txt") == ReplaceRepeated(text, "needle", "pin"));
    }
}

#endif

// Later files are read ahead of their turn. Once the run has changed a file
// of the directory, whatever happens to one between that read and its turn,
// the run reads what the file then holds: as one file at a time would.
// (Before the run's first change, a file read ahead and found to need
// nothing is taken as read. On Windows a file read ahead is not held open
// meanwhile: another program may write it.)
TEST_F(ReplaceInFilesTest, FileChangedBeforeItsTurnIsReadAsItIsThen)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".htm");
        dir.Write(names.back(), "old\r\n");
    }
    enum class THow { Rewritten, SameSizeLater, Moved };
    struct TChange {
        AnsiString name;
        THow how;
        AnsiString content;
        AnsiString expected;
    };
    const std::vector<TChange> changes = {
        {"f110.htm", THow::Rewritten, "old old\r\n", "new new\r\n"},
        // Only the modification time tells.
        {"f111.htm", THow::SameSizeLater, "xld\r\n", "xld\r\n"},
        {"f112.htm", THow::Moved, "other old\r\n", "other new\r\n"},
        // Read ahead without the text, which they hold at their turn.
        {"f113.htm", THow::Rewritten, "an old one\r\n", "an new one\r\n"},
        {"f114.htm", THow::SameSizeLater, "old\r\n", "new\r\n"},
    };
    dir.Write("f113.htm", "plain\r\n");
    dir.Write("f114.htm", "xld\r\n");
    class TChanger : public TRunObserver {
    public:
        TChanger(TemporaryDirectory& dir, const std::vector<TChange>& changes) : FDir(dir), FChanges(changes) {}
        void FileStarting(std::size_t index, std::size_t) override
        {
            if (index != 8) return;
            // On Windows a helper may have the file open for its read ahead,
            // which lets nobody write it: the change is made once it may be.
            for (const TChange& change : FChanges)
                for (int attempt = 0; !Made(change); ++attempt) {
                    ASSERT_LT(attempt, 10000) << change.name;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
        }

    private:
        // The change as another program makes it; false where the file could
        // not be written.
        bool Made(const TChange& change) const
        {
            namespace fs = std::filesystem;
            const fs::path path(FDir / change.name);
            std::error_code error;
            if (change.how == THow::Moved) {
                if (!FDir.Exists("moved.tmp")) FDir.Write("moved.tmp", change.content);
                fs::rename(FDir / "moved.tmp", path, error);
                return !error;
            }
            // In place: the same file with new content.
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            if (!file.write(change.content.data(), static_cast<std::streamsize>(change.content.size()))) return false;
            file.close();
            if (!file) return false;
            if (change.how == THow::SameSizeLater)
                fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(100), error);
            return !error;
        }

        TemporaryDirectory& FDir;
        const std::vector<TChange>& FChanges;
    } changer(dir, changes);
    std::vector<AnsiString> errors;
    TStringList workingList;
    // The changes come after the files up to f116 were asked for ahead.
    ReplaceInFiles(
        TEntryVector(names), "old", "new", false, workingList,
        [&](const Exception& e) { errors.push_back(e.Message()); }, &changer);
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const TChange& change : changes) EXPECT_EQ(dir.Read(change.name), change.expected) << change.name;
    EXPECT_EQ(dir.Read("f139.htm"), "new\r\n");
}

// The replaced files are held open past their renames and freed later on
// another thread, and on Windows the file each save replaces is held until
// just before its rename: when the run returns, nothing it opened is still
// open (on Windows, where wine tells no count of handles, each file and
// backup can be opened by another program that shares it with nobody).
TEST_F(ReplaceInFilesTest, RunLeavesNothingOpen)
{
#if defined(_WIN32)
    auto open = [this] {
        std::vector<AnsiString> held;
        for (const AnsiString& name : dir.Names()) {
            const std::wstring path = std::filesystem::path(dir / name).wstring();
            const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) held.push_back(name);
            else ::CloseHandle(file);
        }
        return held;
    };
#else
    auto open = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
#endif
    std::vector<AnsiString> names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("f" + std::to_string(i) + ".htm");
        dir.Write(names.back(), "old\r\n");
    }
    const auto before = open();
    EXPECT_TRUE(Run(names, "old", "new", true).empty());
    EXPECT_EQ(open(), before);
    EXPECT_EQ(dir.Read("f199.htm"), "new\r\n");
}

// Entries that are all missing files: only the walk itself is measured.
class ManyMissingEntries : public TEntries {
public:
    explicit ManyMissingEntries(std::size_t count) : FCount(count) {}
    std::size_t Count() const override { return FCount; }
    AnsiString Strings(std::size_t index) const override { return "missing-" + std::to_string(index); }

private:
    std::size_t FCount;
};

TEST_F(ReplaceInFilesTest, ListLongerThanSixteenBitsIsWalkedOnceToItsEnd)
{
    const std::size_t count = 70000;
    std::vector<char> seen(count, 0);
    std::size_t reports = 0;
    TStringList workingList;
    ReplaceInFiles(ManyMissingEntries(count), "a", "b", false, workingList, [&](const Exception& e) {
        const std::size_t index = std::stoul(e.Message().substr(e.Message().find('-') + 1));
        ASSERT_LT(index, count);
        ++seen[index];
        ++reports;
    });
    EXPECT_EQ(reports, count);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(count));
}

} // namespace

// Records what the run tells of each file.
class TResultRecorder : public TRunObserver {
public:
    void FileDone(std::size_t index, const TFileResult& result) override { results.emplace_back(index, result); }
    std::vector<std::pair<std::size_t, TFileResult>> results;
};

// Each file is told once with what became of it, a failure found only when
// its group commits (the file written by someone else just before its
// rename) for that very file, and a changed file with its notes.
TEST_F(ReplaceInFilesTest, EachFileIsToldOnceWithWhatBecameOfIt)
{
    dir.Write("a.htm", "one old\r\n");
    dir.Write("b.htm", "nothing\r\n");
    dir.Write("c.htm", "old\r\n");
    dir.Write("d.htm", "old old\n");
    dir.Write("d.htm.BAK", "earlier\r\n");
    dir.Write("e.htm", "old");
    ASSERT_TRUE(std::filesystem::create_directory(dir / "e.htm.BAK"));
    dir.Write("f.htm", "a-a\r\n");
    std::vector<AnsiString> errors;
    TResultRecorder recorder;
    {
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                       if (step == TSaveStep::BeforeRename && name == "c.htm")
                                           dir.Write("c.htm", "someone else's\r\n");
                                   }));
        TStringList workingList;
        // With CR LF line ends, which tell where they change a file's.
        TReadRules crLf;
        crLf.lineEnds = TLineEnds::CrLf;
        ReplaceInFiles(
            TEntryVector({"a.htm", "b.htm", "c.htm", "d.htm", "e.htm", "f.htm"}), "old", "new", true, workingList,
            [&](const Exception& e) { errors.push_back(e.Message()); }, &recorder, crLf);
    }
    EXPECT_EQ(errors.size(), 2u);
    std::sort(recorder.results.begin(), recorder.results.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    using O = TFileResult::TOutcome;
    struct TExpected {
        O outcome;
        unsigned replacements;
        bool capReached, lineEndsChange, replacesBackup;
    };
    // clang-format off
    const TExpected expected[] = {
        {O::Changed, 1, false, false, false},
        {O::NoMatch, 0, false, false, false},
        {O::Failed, 0, false, false, false},
        {O::Changed, 2, false, true, true},
        {O::Failed, 0, false, false, false},
        {O::NoMatch, 0, false, false, false},
    };
    // clang-format on
    ASSERT_EQ(recorder.results.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TFileResult& got = recorder.results[i].second;
        EXPECT_EQ(recorder.results[i].first, i);
        EXPECT_EQ(got.outcome, expected[i].outcome) << i;
        EXPECT_EQ(got.replacements, expected[i].replacements) << i;
        EXPECT_EQ(got.capReached, expected[i].capReached) << i;
        EXPECT_EQ(got.lineEndsChange, expected[i].lineEndsChange) << i;
        EXPECT_EQ(got.replacesBackup, expected[i].replacesBackup) << i;
    }

    // The cap is reached only where an occurrence is left.
    TResultRecorder capped;
    TStringList workingList;
    dir.Write("exact.htm", AnsiString(1000, 'a'));
    ReplaceInFiles(
        TEntryVector({"f.htm", "exact.htm"}), "a", "ab", false, workingList, [](const Exception&) {}, &capped);
    ASSERT_EQ(capped.results.size(), 2u);
    EXPECT_TRUE(capped.results[0].second.capReached);
    EXPECT_EQ(capped.results[0].second.replacements, 1000u);
    ReplaceInFiles(
        TEntryVector({"exact.htm"}), "a", "b", false, workingList, [](const Exception&) {}, &capped);
    ASSERT_EQ(capped.results.size(), 3u);
    EXPECT_EQ(capped.results[2].second.replacements, 1000u);
    EXPECT_FALSE(capped.results[2].second.capReached);
}

// Many more files than are read ahead at once, some needing nothing (closed
// on the helpers), some changed, some of the largest size read ahead and
// more of them than may be held at once, and some missing: each file gets
// its own result.
TEST_F(ReplaceInFilesTest, FilesReadAheadGiveEachItsOwnResultPastWhatIsHeldAtOnce)
{
    const std::size_t count = 300;
    const AnsiString large(std::size_t{1} << 20, 'x');
    std::vector<AnsiString> names, expected;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("f" + std::to_string(1000 + i) + ".htm");
        const AnsiString tag = std::to_string(i) + "\n";
        // The line end as the run leaves it: kept, or CR LF on Windows.
        const AnsiString rewritten = SystemLineEnds == TLineEnds::Keep ? tag : std::to_string(i) + "\r\n";
        switch (i % 4) {
        case 0:
            dir.Write(names.back(), "old " + tag);
            expected.push_back("new " + rewritten);
            break;
        case 1:
            dir.Write(names.back(), "nothing " + tag);
            expected.push_back("nothing " + tag);
            break;
        case 2:
            if (i % 8 == 2) {
                // 1 MiB with the text at its end: read ahead whole and held.
                dir.Write(names.back(), large.substr(0, large.size() - 3) + "old");
                expected.push_back(large.substr(0, large.size() - 3) +
                                   (SystemLineEnds == TLineEnds::Keep ? "new" : "new\r\n"));
            } else {
                expected.push_back("");
            }
            break;
        default:
            dir.Write(names.back(), "older " + tag);
            expected.push_back("newer " + rewritten);
        }
    }
    TResultRecorder recorder;
    std::vector<AnsiString> errors;
    TStringList workingList;
    ReplaceInFiles(
        TEntryVector(names), "old", "new", false, workingList,
        [&](const Exception& e) { errors.push_back(e.Message()); }, &recorder);
    std::size_t missing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (expected[i].empty()) {
            ++missing;
            EXPECT_FALSE(dir.Exists(names[i])) << names[i];
            continue;
        }
        EXPECT_TRUE(dir.Read(names[i]) == expected[i]) << names[i];
    }
    EXPECT_EQ(errors.size(), missing);
    // A changed file is told once its save is in place, after later ones.
    std::sort(recorder.results.begin(), recorder.results.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(recorder.results.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(recorder.results[i].first, i);
        const auto outcome = expected[i].empty()               ? TFileResult::TOutcome::Failed
                             : expected[i].starts_with("nothing") ? TFileResult::TOutcome::NoMatch
                                                                  : TFileResult::TOutcome::Changed;
        EXPECT_EQ(recorder.results[i].second.outcome, outcome) << names[i];
    }
}
