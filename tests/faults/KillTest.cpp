// Runs over 2,000 files killed at random moments: whatever the moment, no file
// may hold anything but its old or its new bytes. SIGKILL may leave the
// temporary in flight; SIGTERM, SIGINT and SIGHUP leave none. A run that
// keeps an undo record and is killed leaves no replaced file its record does
// not cover.
#include "BatchDriver.h"

#include "engine/UndoRun.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"
#include "undo/UndoStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int FileCount = 2000;
constexpr int Rounds = 30;

AnsiString FileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    return name;
}

// File i's content with word in each line; from one line to about 36 KB, so
// that kills land inside writes as well as between them. CR LF throughout, so
// that the backup of the old content is byte for byte the old file.
AnsiString Content(int i, const AnsiString& word)
{
    const int lines = 1 + i * 7919 % 1000;
    AnsiString text;
    for (int line = 0; line < lines; ++line)
        text += "file " + std::to_string(i) + " line " + std::to_string(line) + " " + word + " end\r\n";
    return text;
}

// The range of kill moments, in microseconds: the shortest of times whole
// runs of the process start gives, each over the files make puts in place
// and followed by ended with its wait status. The shortest, since one run
// slowed by a busy disk would leave most kills after the run's end.
void ShortestWhole(int times, const std::function<void()>& make, const std::function<pid_t()>& start,
                   const std::function<void(int status)>& ended, long& range)
{
    auto shortest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < times; ++i) {
        make();
        const auto begin = std::chrono::steady_clock::now();
        const pid_t child = start();
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        shortest = std::min(shortest, std::chrono::steady_clock::now() - begin);
        ended(status);
    }
    range = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(shortest).count());
}

struct TRoundOutcome {
    int newFiles = 0;
    int oldFiles = 0;
    int temporaries = 0;
};

struct TKillCase {
    int signal;
    bool backups;
    int rounds;
};

void PrintTo(const TKillCase& c, std::ostream* out)
{
    *out << sigabbrev_np(c.signal) << (c.backups ? " with backups" : " without backups");
}

class KillTest : public testing::TestWithParam<TKillCase> {
protected:
    void MakeFiles()
    {
        for (const AnsiString& name : dir.Names()) ::unlink((dir / name).c_str());
        for (int i = 0; i < FileCount; ++i) dir.Write(FileName(i), Content(i, "needle"));
    }

    TBatchOptions Options() const
    {
        TBatchOptions options;
        options.backup = GetParam().backups;
        return options;
    }

    pid_t Start() { return StartBatch(dir.Path(), "*.txt", "needle", "thread-X", Options()); }

    // Checks every file against its old and new bytes and the leftovers, and
    // counts how far the run came.
    TRoundOutcome Check(int round)
    {
        const bool backups = GetParam().backups;
        TRoundOutcome outcome;
        bool seenOld = false;
        for (int i = 0; i < FileCount; ++i) {
            const AnsiString name = FileName(i);
            const AnsiString oldBytes = Content(i, "needle");
            const AnsiString bytes = dir.Read(name);
            const bool hasBackup = dir.Exists(name + ".BAK");
            if (bytes == oldBytes) {
                ++outcome.oldFiles;
                // Only the file in hand, the first one not yet done, may have
                // its backup without its new bytes.
                if (hasBackup) {
                    EXPECT_FALSE(seenOld) << "round " << round << ": backup of a later file " << name;
                    EXPECT_TRUE(dir.Read(name + ".BAK") == oldBytes) << "round " << round << ": " << name;
                }
                seenOld = true;
                continue;
            }
            ++outcome.newFiles;
            EXPECT_TRUE(bytes == Content(i, "thread-X")) << "round " << round << ": " << name << " holds "
                                                         << bytes.size() << " bytes that are neither old nor new";
            EXPECT_FALSE(seenOld) << "round " << round << ": " << name << " done after an earlier one was not";
            EXPECT_EQ(hasBackup, backups) << "round " << round << ": " << name;
            if (backups && hasBackup) {
                EXPECT_TRUE(dir.Read(name + ".BAK") == oldBytes) << "round " << round << ": " << name;
            }
        }
        for (const AnsiString& name : dir.Names()) {
            if (name[0] == '.') {
                ++outcome.temporaries;
                EXPECT_TRUE(IsRunTemporary(name)) << "round " << round << ": leftover " << name;
                continue;
            }
            const bool known = name.size() >= 9 && name[0] == 'f' &&
                               (name.size() == 9 || (backups && name.size() == 13 && name.ends_with(".BAK")));
            EXPECT_TRUE(known) << "round " << round << ": unexpected file " << name;
        }
        EXPECT_LE(outcome.temporaries, GetParam().signal == SIGKILL ? 1 : 0) << "round " << round;
        return outcome;
    }

    TemporaryDirectory dir;
};

TEST_P(KillTest, EveryFileHoldsItsOldOrItsNewBytes)
{
    // The length of a whole run here and now sets the range of kill moments.
    long range = 0;
    ASSERT_NO_FATAL_FAILURE(ShortestWhole(
        2, [this] { MakeFiles(); }, [this] { return Start(); },
        [this](int status) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(Check(-1).newFiles, FileCount);
        },
        range));

    std::mt19937_64 random(GetParam().signal * 2 + (GetParam().backups ? 7 : 11));
    int midRun = 0;
    int leftTemporary = 0;
    const int rounds = GetParam().rounds;
    for (int round = 0; round < rounds; ++round) {
        MakeFiles();
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, range)(random));
        const pid_t child = Start();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        ::kill(child, GetParam().signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const TRoundOutcome outcome = Check(round);
        if (outcome.newFiles > 0 && outcome.oldFiles > 0) ++midRun;
        leftTemporary += outcome.temporaries;
        if (HasFailure()) return;
    }
    std::printf("%d of %d kills landed mid-run, %d left a temporary file (a whole run took %ld us)\n", midRun, rounds,
                leftTemporary, static_cast<long>(range));
    // Kills that all landed before the start or after the end would prove nothing.
    EXPECT_GT(midRun, 0);
}

// Killed anywhere, a run with backups leaves a record that covers every file
// and backup it replaced or made: undone, every file holds its old bytes
// again and no backup is left.
TEST(KilledRunUndo, TheRecordCoversEveryReplacedFileAndUndoRestoresThemAll)
{
    constexpr int Files = 400;
    const TStateHome state;
    const TemporaryDirectory dir;
    TBatchOptions options;
    options.backup = true;
    options.keepUndo = true;
    const auto makeFiles = [&dir] {
        for (const AnsiString& name : dir.Names()) ::unlink((dir / name).c_str());
        for (int i = 0; i < Files; ++i) dir.Write(FileName(i), Content(i, "needle"));
    };
    long range = 0;
    ASSERT_NO_FATAL_FAILURE(ShortestWhole(
        2, makeFiles, [&] { return StartBatch(dir.Path(), "*.txt", "needle", "thread-X", options); },
        [](int) {}, range));
    pid_t child = -1;
    int status = 0;

    std::mt19937_64 random(24);
    int midRun = 0;
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Only this round's record may be found.
        for (const TUndoRecord& earlier : TUndoStore(state.Store()).Records())
            TUndoStore(state.Store()).Remove(earlier);
        makeFiles();
        child = StartBatch(dir.Path(), "*.txt", "needle", "thread-X", options);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, range)(random)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        int changed = 0;
        for (int i = 0; i < Files; ++i) changed += dir.Read(FileName(i)) != Content(i, "needle");
        const bool anyBackup = dir.Exists(FileName(0) + ".BAK");
        if (changed > 0 && changed < Files) ++midRun;

        const TDirectory directory(dir.Path(), true);
        const TUndoStore store(state.Store());
        const TFileKey key = directory.Key();
        const std::optional<TUndoRecord> record = store.ToUndo(&key);
        if (!record) {
            EXPECT_EQ(changed, 0) << "files replaced without a record";
            EXPECT_FALSE(anyBackup);
            continue;
        }
        const TUndoAccount account = UndoRun(
            directory, store, *record, false, [](const Exception& e) { ADD_FAILURE() << e.Message(); },
            [](const AnsiString& shown, const AnsiString& what) { ADD_FAILURE() << shown << ": " << what; });
        EXPECT_EQ(account.failed, 0u);
        for (int i = 0; i < Files; ++i)
            EXPECT_TRUE(dir.Read(FileName(i)) == Content(i, "needle")) << FileName(i) << " not restored";
        for (const AnsiString& name : dir.Names())
            EXPECT_TRUE(name.size() == 9 || IsRunTemporary(name)) << "left after the undo: " << name;
    }
    std::printf("%d of 20 kills landed mid-run (a whole run took %ld us)\n", midRun, static_cast<long>(range));
    EXPECT_GT(midRun, 0);
}

// The same over a tree: a run with -r killed anywhere leaves one record
// that covers every file and backup it replaced in every directory, and
// its undo restores them all.
TEST(KilledRunUndo, OverATreeOneRecordCoversEveryDirectory)
{
    constexpr int Directories = 20, Files = 20;
    const TStateHome state;
    const TemporaryDirectory dir;
    TBatchOptions options;
    options.backup = true;
    options.keepUndo = true;
    options.leading = {"-r"};
    const auto name = [](int d, int i) { return "d" + std::to_string(d) + "/" + FileName(i); };
    const auto makeFiles = [&] {
        for (int d = 0; d < Directories; ++d) {
            const AnsiString sub = dir / ("d" + std::to_string(d));
            dir.MakeDirectory("d" + std::to_string(d));
            for (const AnsiString& left : RunTemporaries(sub)) ::unlink((sub + "/" + left).c_str());
            for (int i = 0; i < Files; ++i) {
                ::unlink((dir / (name(d, i) + ".BAK")).c_str());
                dir.Write(name(d, i), Content(d * Files + i, "needle"));
            }
        }
    };
    long range = 0;
    ASSERT_NO_FATAL_FAILURE(ShortestWhole(
        2, makeFiles, [&] { return StartBatch(dir.Path(), "*.txt", "needle", "thread-X", options); },
        [](int) {}, range));
    pid_t child = -1;
    int status = 0;

    std::mt19937_64 random(36);
    int midRun = 0;
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const TUndoRecord& earlier : TUndoStore(state.Store()).Records())
            TUndoStore(state.Store()).Remove(earlier);
        makeFiles();
        child = StartBatch(dir.Path(), "*.txt", "needle", "thread-X", options);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, range)(random)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        int changed = 0;
        for (int d = 0; d < Directories; ++d)
            for (int i = 0; i < Files; ++i) changed += dir.Read(name(d, i)) != Content(d * Files + i, "needle");
        if (changed > 0 && changed < Directories * Files) ++midRun;

        const TDirectory directory(dir.Path(), true);
        const TUndoStore store(state.Store());
        const TFileKey key = directory.Key();
        const std::optional<TUndoRecord> record = store.ToUndo(&key);
        if (!record) {
            EXPECT_EQ(changed, 0) << "files replaced without a record";
            continue;
        }
        const TUndoAccount account = UndoRun(
            directory, store, *record, false, [](const Exception& e) { ADD_FAILURE() << e.Message(); },
            [](const AnsiString& shown, const AnsiString& what) { ADD_FAILURE() << shown << ": " << what; });
        EXPECT_EQ(account.failed, 0u);
        for (int d = 0; d < Directories; ++d) {
            for (int i = 0; i < Files; ++i) {
                EXPECT_TRUE(dir.Read(name(d, i)) == Content(d * Files + i, "needle")) << name(d, i) << " not restored";
                EXPECT_FALSE(dir.Exists(name(d, i) + ".BAK")) << name(d, i) << ".BAK left after the undo";
            }
        }
    }
    std::printf("%d of 20 kills landed mid-run (a whole run took %ld us)\n", midRun, static_cast<long>(range));
    EXPECT_GT(midRun, 0);
}

// An undo killed anywhere leaves each file with its old or its new bytes, and
// the next undo finishes it.
TEST(KilledUndo, EveryFileHoldsItsOldOrItsNewBytes)
{
    constexpr int Files = 400;
    const TStateHome state;
    const TemporaryDirectory dir;
    TBatchOptions options;
    options.keepUndo = true;
    const auto runOver = [&] {
        for (const AnsiString& name : dir.Names()) ::unlink((dir / name).c_str());
        for (int i = 0; i < Files; ++i) dir.Write(FileName(i), Content(i, "needle"));
        ASSERT_TRUE(Ended(RunBatch(dir.Path(), "*.txt", "needle", "thread-X", options)));
    };
    // swapster-batch --undo --quiet DIR, keeping the undo's own record.
    TBatchOptions undoing = options;
    undoing.leading = {"--undo"};
    undoing.quiet = true;
    const auto waitFor = [](pid_t child) {
        int status = 0;
        return ::waitpid(child, &status, 0) == child;
    };
    long range = 0;
    ASSERT_NO_FATAL_FAILURE(ShortestWhole(
        3, runOver, [&] { return StartBatchWith({dir.Path()}, undoing); },
        [&](int) {
            for (int k = 0; k < Files; ++k)
                ASSERT_TRUE(dir.Read(FileName(k)) == Content(k, "needle")) << FileName(k);
        },
        range));

    std::mt19937_64 random(42);
    int midUndo = 0;
    for (int round = 0; round < 10 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        runOver();
        const pid_t child = StartBatchWith({dir.Path()}, undoing);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, range)(random)));
        ::kill(child, SIGKILL);
        ASSERT_TRUE(waitFor(child));
        int restored = 0;
        for (int i = 0; i < Files; ++i) {
            const AnsiString bytes = dir.Read(FileName(i));
            restored += bytes == Content(i, "needle");
            EXPECT_TRUE(bytes == Content(i, "needle") || bytes == Content(i, "thread-X")) << FileName(i);
        }
        if (restored > 0 && restored < Files) ++midUndo;
        // The next undo finishes the one cut short rather than undo it (one
        // that restored them all may have ended: undone in turn, it redoes).
        if (restored == Files) continue;
        const TBatchResult finished = RunBatchWith({dir.Path()}, undoing);
        EXPECT_TRUE(Ended(finished)) << Joined(finished.errors);
        for (int i = 0; i < Files; ++i)
            EXPECT_TRUE(dir.Read(FileName(i)) == Content(i, "needle")) << FileName(i) << " not restored";
    }
    std::printf("%d of 10 kills landed mid-undo (a whole undo took %ld us)\n", midUndo, static_cast<long>(range));
    EXPECT_GT(midUndo, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, KillTest,
                         testing::Values(TKillCase{SIGKILL, false, Rounds}, TKillCase{SIGKILL, true, Rounds},
                                         TKillCase{SIGTERM, true, Rounds / 3}, TKillCase{SIGINT, false, Rounds / 3},
                                         TKillCase{SIGHUP, true, Rounds / 3}),
                         [](const testing::TestParamInfo<TKillCase>& info) {
                             return std::string(sigabbrev_np(info.param.signal)) +
                                    (info.param.backups ? "WithBackups" : "WithoutBackups");
                         });

} // namespace
