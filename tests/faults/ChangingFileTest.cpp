// Files that change after the listing: the run takes the list as it was made,
// so each step may meet something else under the name. These cases run the
// engine in a child process and change the file system at the moment the run
// asks for an entry's name, which no separate process could time as exactly.
#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/ListFiles.h"
#include "files/SaveSeam.h"

#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const AnsiString Old = "one needle\r\ntwo needle\r\n";
const AnsiString New = "one pin\r\ntwo pin\r\n";

// Entries that run change(name) just before the run reads entry index for the
// time given by call (1 is before loading, the later ones before saving).
class TChangingEntries : public TEntries {
public:
    TChangingEntries(std::vector<AnsiString> names, std::size_t index, int call,
                     std::function<void(const AnsiString&)> change)
        : FNames(std::move(names)), FIndex(index), FCall(call), FChange(std::move(change))
    {
    }
    std::size_t Count() const override { return FNames.size(); }
    AnsiString Strings(std::size_t index) const override
    {
        if (index == FIndex && ++FCalls == FCall) FChange(FNames[index]);
        return FNames[index];
    }

private:
    std::vector<AnsiString> FNames;
    std::size_t FIndex;
    int FCall;
    std::function<void(const AnsiString&)> FChange;
    mutable int FCalls = 0;
};

constexpr unsigned HangSeconds = 60;

// The call of RunChanging that stands for the moment just before b.txt's new
// content would take its name, after its backup and its temporary are written.
constexpr int AtRename = 0;

// The call that stands for the moment just after b.txt's new content was
// exchanged with the file under the name, before what came out is checked.
// The change may act on that file through HeldBefore, b.txt opened (for
// appending) just before the exchange, as a program that has it open would.
constexpr int AtSwap = -1;
int HeldBefore = -1;

// Lists dir, runs over the listing with the change applied to b.txt, and
// returns the reported errors one per line, followed by what afterRun (run in
// the run's process once the run is over) returns; "hung" when the run did
// not end within HangSeconds.
AnsiString RunChanging(const TemporaryDirectory& dir, bool backups, int call,
                       const std::function<void(const AnsiString&)>& change,
                       const std::function<AnsiString()>& afterRun = {})
{
    return RunInChild(
        [&] {
            AnsiString errors;
            if (::chdir(dir.Path().c_str()) != 0) ::_exit(3);
            std::vector<AnsiString> names = ListFiles(".", "*.txt");
            std::size_t index = 0;
            while (index < names.size() && names[index] != "b.txt") ++index;
            TStringList workingList;
            if (call == AtRename)
                SaveSeam = [&change](TSaveStep step, const AnsiString& name) {
                    if (step == TSaveStep::BeforeRename && name == "b.txt") change(name);
                };
            if (call == AtSwap)
                SaveSeam = [&change](TSaveStep step, const AnsiString& name) {
                    if (name != "b.txt") return;
                    if (step == TSaveStep::BeforeRename) HeldBefore = ::open(name.c_str(), O_WRONLY | O_APPEND);
                    if (step == TSaveStep::Exchanged) change(name);
                };
            ReplaceInFiles(TChangingEntries(std::move(names), index, call, change), "needle", "pin", backups,
                           workingList, [&](const Exception& error) { errors += error.Message() + "\n"; });
            if (afterRun) errors += afterRun();
            return errors;
        },
        HangSeconds);
}

struct TChangeCase {
    const char* name;
    bool backups;
    int call;
    std::function<void(const AnsiString&)> change;
    // What stands under the name afterwards: the new bytes, or nothing to check.
    bool rewritten;
};

void PrintTo(const TChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangingFile : public testing::TestWithParam<TChangeCase> {};

TEST_P(ChangingFile, OneErrorAtMostAndTheRunGoesOn)
{
    const TChangeCase& c = GetParam();
    TemporaryDirectory dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, Old);
    const AnsiString errors = RunChanging(dir, c.backups, c.call, c.change);
    ASSERT_NE(errors, "hung") << "the run did not end";
    EXPECT_EQ(dir.Read("a.txt"), New);
    EXPECT_EQ(dir.Read("c.txt"), New);
    if (c.rewritten) {
        EXPECT_EQ(errors, "");
        EXPECT_EQ(dir.Read("b.txt"), New);
    } else {
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find("\"b.txt"), AnsiString::npos) << errors;
    }
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
}

void Remove(const AnsiString& name) { ::unlink(name.c_str()); }

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangingFile,
    testing::Values(
        TChangeCase{"DeletedBeforeLoading", false, 1, Remove, false},
        TChangeCase{"ReplacedByADirectory", false, 1,
                    [](const AnsiString& name) { Remove(name); ::mkdir(name.c_str(), 0755); }, false},
        TChangeCase{"ReplacedByAFifo", false, 1,
                    [](const AnsiString& name) { Remove(name); ::mkfifo(name.c_str(), 0644); }, false},
        TChangeCase{"ReplacedByALinkToAnEndlessDevice", false, 1,
                    [](const AnsiString& name) { Remove(name); (void)!::symlink("/dev/zero", name.c_str()); }, false},
        TChangeCase{"ReplacedByADirectoryBeforeSaving", false, 2,
                    [](const AnsiString& name) { Remove(name); ::mkdir(name.c_str(), 0755); }, false},
        TChangeCase{"ReplacedByAFifoBeforeSaving", false, 2,
                    [](const AnsiString& name) { Remove(name); ::mkfifo(name.c_str(), 0644); }, false},
        TChangeCase{"DirectoryInTheBackupsPlaceBeforeSaving", true, 2,
                    [](const AnsiString& name) { ::mkdir((name + ".BAK").c_str(), 0755); }, false},
        // Gone after loading: whoever removed it meant it, so it is not made anew.
        TChangeCase{"DeletedBeforeSaving", false, 2, Remove, false},
        TChangeCase{"DeletedJustBeforeTheRename", true, AtRename, Remove, false}),
    [](const testing::TestParamInfo<TChangeCase>& info) { return std::string(info.param.name); });
// clang-format on

// Another program's moves and writes between the read and the rename (call
// AtRename), or up to the moment the new content took the file's place
// (AtSwap): the name no longer holds what was read, so the run leaves it as
// it stands, with what the other program did.
struct TRaceCase {
    const char* name;
    int call;
    std::function<void(const AnsiString&)> change;
    AnsiString after;
};

void PrintTo(const TRaceCase& c, std::ostream* out) { *out << c.name; }

class RaceWithTheSave : public testing::TestWithParam<TRaceCase> {};

TEST_P(RaceWithTheSave, TheNameKeepsWhatItHoldsNow)
{
    const TRaceCase& c = GetParam();
    TemporaryDirectory dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, Old);
    dir.Write("other.dat", "another file's bytes\r\n", 0600);
    const AnsiString errors = RunChanging(dir, true, c.call, c.change);
    EXPECT_EQ(errors, "Cannot write file \"b.txt\": The file changed since it was read\n");
    EXPECT_EQ(dir.Read("b.txt"), c.after);
    EXPECT_EQ(dir.Read("b.txt.BAK"), Old);
    EXPECT_EQ(dir.Read("a.txt"), New);
    EXPECT_EQ(dir.Read("c.txt"), New);
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BeforeRename, RaceWithTheSave,
    testing::Values(
        TRaceCase{"AnotherFileMovedToTheName", AtRename,
                  [](const AnsiString& name) { ::rename("other.dat", name.c_str()); }, "another file's bytes\r\n"},
        TRaceCase{"AppendedByAnotherProgram", AtRename,
                  [](const AnsiString& name) {
                      const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
                      (void)!::write(fd, "appended\r\n", 10);
                      ::close(fd);
                  },
                  Old + "appended\r\n"},
        TRaceCase{"SameSizeWriteThatPutsTheModificationTimeBack", AtRename,
                  [](const AnsiString& name) {
                      struct stat st;
                      ::stat(name.c_str(), &st);
                      const int fd = ::open(name.c_str(), O_WRONLY);
                      (void)!::pwrite(fd, "ONE", 3, 0);
                      const struct timespec times[2] = {st.st_atim, st.st_mtim};
                      ::futimens(fd, times);
                      ::close(fd);
                  },
                  "ONE" + Old.substr(3)}),
    [](const testing::TestParamInfo<TRaceCase>& info) { return std::string(info.param.name); });
// clang-format on

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    AtTheSwap, RaceWithTheSave,
    testing::Values(
        TRaceCase{"AppendedThroughAnOpenFile", AtSwap,
                  [](const AnsiString&) { (void)!::write(HeldBefore, "appended\r\n", 10); }, Old + "appended\r\n"},
        TRaceCase{"TruncatedThroughAnOpenFile", AtSwap, [](const AnsiString&) { (void)!::ftruncate(HeldBefore, 4); }, Old.substr(0, 4)},
        TRaceCase{"AnotherFileMovedToTheName", AtSwap,
                  [](const AnsiString& name) { ::rename("other.dat", name.c_str()); }, "another file's bytes\r\n"}),
    [](const testing::TestParamInfo<TRaceCase>& info) { return std::string(info.param.name); });
// clang-format on

// Killed between the exchange and its check: the name holds the new content
// whole, the file it replaced is whole under a hidden name, and the next run
// removes that.
TEST(ChangingFile, KilledAtTheSwapLeavesBothWholeAndTheNextRunTidies)
{
    TemporaryDirectory dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, Old);
    const AnsiString status = RunInChild([&]() -> std::string {
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(3);
        SaveSeam = [](TSaveStep step, const AnsiString& name) {
            if (step == TSaveStep::Exchanged && name == "b.txt") ::raise(SIGKILL);
        };
        TStringList workingList;
        ReplaceInFiles(TEntryVector({"a.txt", "b.txt", "c.txt"}), "needle", "pin", false, workingList,
                       [](const Exception&) {});
        return "";
    });
    EXPECT_TRUE(status.starts_with("child failed")) << status;
    EXPECT_EQ(dir.Read("b.txt"), New);
    const std::vector<AnsiString> hidden = dir.Temporaries();
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(dir.Read(hidden[0]), Old);
    TStringList workingList;
    ReplaceInFiles(TDirectory(dir.Path()), TEntryVector({"c.txt"}), "needle", "pin", false, workingList,
                   [](const Exception&) {});
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
    EXPECT_EQ(dir.Read("c.txt"), New);
}

// Where the directory refuses new files the file is rewritten in place; one
// moved away while it is written is reported, its new content not being where
// the name leads. The directory is the run's user's own, who lets it take the
// move for that moment.
TEST(ChangingFile, FileMovedWhileRewrittenInPlaceIsReported)
{
    TemporaryDirectory dir;
    dir.OpenToAll();
    const AnsiString closed = dir / "closed";
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
    for (const char* name : {"a.txt", "b.txt"}) dir.Write(AnsiString("closed/") + name, Old, 0666);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(closed.c_str(), UnprivilegedUid, UnprivilegedUid), 0);
    }
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const std::string errors = RunUnprivileged([&] {
        std::string messages;
        SaveSeam = [&](TSaveStep step, const AnsiString& name) {
            if (step != TSaveStep::DataFlushed || name != "b.txt") return;
            ::chmod(closed.c_str(), 0755);
            ::rename((closed + "/b.txt").c_str(), (closed + "/moved.txt").c_str());
            ::chmod(closed.c_str(), 0555);
        };
        TStringList workingList;
        ReplaceInFiles(TDirectory(closed), TEntryVector({"a.txt", "b.txt"}), "needle", "pin", false, workingList,
                       [&](const Exception& e) { messages += e.Message() + "\n"; });
        return messages;
    });
    ::chmod(closed.c_str(), 0755);
    EXPECT_EQ(errors, "Cannot write file \"b.txt\": The file changed since it was read\n");
    EXPECT_EQ(dir.Read("closed/a.txt"), New);
    EXPECT_FALSE(dir.Exists("closed/b.txt"));
}

// A FIFO swapped in after the listing is refused without being opened: a
// writer waiting for a reader must still be waiting when the run is over.
TEST(ChangingFile, FifoIsNotOpened)
{
    TemporaryDirectory dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, Old);
    std::atomic<bool> opened = false;
    std::thread writer;
    const AnsiString errors = RunChanging(
        dir, false, 1,
        [&](const AnsiString& name) {
            Remove(name);
            ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
            writer = std::thread([&opened, path = dir / name] {
                if (::open(path.c_str(), O_WRONLY) >= 0) opened = true;
            });
            // The writer is in its open before the run looks at the name.
            ::usleep(50000);
        },
        [&]() -> AnsiString {
            ::usleep(100000);
            writer.detach();
            return opened ? "the FIFO was opened\n" : "";
        });
    EXPECT_EQ(errors, "Cannot open file \"b.txt\": Not a regular file\n");
}

// A file that another program keeps appending to while the run reads it.
TEST(ChangingFile, GrowingWhileReadIsRefusedWithoutWaiting)
{
    TemporaryDirectory dir;
    AnsiString original;
    while (original.size() < 4 * 1024 * 1024) original += "one needle\r\n";
    for (const char* name : {"a.txt", "c.txt"}) dir.Write(name, Old);
    dir.Write("b.txt", original);
    std::thread writer;
    std::atomic<int> chunks = 0;
    const AnsiString errors = RunChanging(dir, false, 1, [&](const AnsiString& name) {
        // Runs in the run's process and lasts as long as it does; the run
        // starts reading once the writer is under way.
        writer = std::thread([&chunks, path = dir / name] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
            AnsiString chunk;
            while (chunk.size() < 65536) chunk += "appended\r\n";
            while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) ++chunks;
        });
        while (chunks < 2) std::this_thread::yield();
    });
    ASSERT_NE(errors, "hung") << "the run did not end while the file grew";
    EXPECT_EQ(errors, "Cannot read file \"b.txt\": The file changed while it was read\n");
    EXPECT_TRUE(dir.Read("b.txt").starts_with(original)) << "b.txt was rewritten while another program wrote it";
    EXPECT_EQ(dir.Read("a.txt"), New);
    EXPECT_EQ(dir.Read("c.txt"), New);
}

} // namespace
