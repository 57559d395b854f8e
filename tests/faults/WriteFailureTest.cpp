// Writes that fail midway: over the file size limit, or on a full file system.
// The file in hand keeps its old bytes, one error names it, and the run goes on.
#include "BatchDriver.h"
#include "SmallFileSystem.h"
#include "TestUser.h"

#include "engine/ReplaceInFiles.h"
#include "engine/RunUndo.h"
#include "engine/UndoRun.h"
#include "files/EntryVector.h"
#include "support/TemporaryDirectory.h"
#include "undo/UndoStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

const AnsiString Search = "needle";
// Long enough that the 1000 replacements of one file add about 1 MB.
const AnsiString Replace = "<" + AnsiString(1000, 'x') + ">";

AnsiString Lines(std::size_t bytes)
{
    AnsiString text;
    while (text.size() < bytes) text += "needle, needle and more needle\r\n";
    return text;
}

// The first, the failing and the last file of a run; the failing one grows
// past what the limit or the file system allows.
struct TFixture {
    AnsiString first = "first needle\r\n";
    AnsiString failing;
    AnsiString last = "last needle\r\n";

    void WriteTo(const TemporaryDirectory& dir, const AnsiString& sub = "") const
    {
        dir.Write(sub + "a.txt", first);
        dir.Write(sub + "b.txt", failing);
        dir.Write(sub + "c.txt", last);
    }
};

AnsiString Replaced(const AnsiString& text)
{
    AnsiString result = text;
    std::size_t at = 0;
    for (int pass = 0; pass < 1000 && (at = result.find(Search, at)) != AnsiString::npos; ++pass, at += Replace.size())
        result.replace(at, Search.size(), Replace);
    return result;
}

void ExpectOnlyTheFailingFileKept(const TemporaryDirectory& dir, const TFixture& fixture, const TBatchResult& result,
                                  const AnsiString& sub, const char* reason)
{
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(OneErrorNaming(result, "b.txt")) << Joined(result.errors);
    if (!result.errors.empty()) {
        EXPECT_NE(result.errors[0].find(reason), AnsiString::npos) << result.errors[0];
    }
    EXPECT_TRUE(dir.Read(sub + "b.txt") == fixture.failing) << "the failing file lost its old bytes";
    EXPECT_EQ(dir.Read(sub + "a.txt"), Replaced(fixture.first));
    EXPECT_EQ(dir.Read(sub + "c.txt"), Replaced(fixture.last));
}

void ExpectNoTemporaryFile(const AnsiString& path)
{
    EXPECT_EQ(RunTemporaries(path), std::vector<AnsiString>{}) << path;
}

class WriteFailure : public testing::TestWithParam<bool> {};

TEST_P(WriteFailure, OverTheFileSizeLimit)
{
    TemporaryDirectory dir;
    TFixture fixture;
    fixture.failing = Lines(40 * 1024);
    fixture.WriteTo(dir);
    TBatchOptions options;
    options.backup = GetParam();
    options.fileSizeLimit = 64 * 1024;
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", Search, Replace, options);
    ExpectOnlyTheFailingFileKept(dir, fixture, result, "", "File too large");
    if (GetParam()) {
        EXPECT_TRUE(dir.Read("b.txt.BAK") == fixture.failing);
    }
    ExpectNoTemporaryFile(dir.Path());
}

TEST_P(WriteFailure, OnAFullFileSystem)
{
    TemporaryDirectory dir;
    TSmallFileSystem small(dir / "small", "1m");
    if (!small.Mounted()) GTEST_SKIP() << small.Reason();
    TFixture fixture;
    // 300 KB that grow by 1 MB: the copy never fits beside the original.
    fixture.failing = Lines(300 * 1024);
    fixture.WriteTo(dir, "small/");
    TBatchOptions options;
    options.backup = GetParam();
    const TBatchResult result = RunBatch(dir / "small", "*.txt", Search, Replace, options);
    ExpectOnlyTheFailingFileKept(dir, fixture, result, "small/", "No space left on device");
    // Written beside its file, its backup goes with it.
    EXPECT_FALSE(dir.Exists("small/b.txt.BAK"));
    ExpectNoTemporaryFile(dir / "small");
}

INSTANTIATE_TEST_SUITE_P(Backups, WriteFailure, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "WithBackups" : "WithoutBackups";
});

// Where the directory refuses new files the file is rewritten in place; a full
// file system must be found before any old byte is overwritten.
TEST(WriteFailureInPlace, FullFileSystemUnderAReadOnlyDirectory)
{
    std::string whyNot;
    const std::optional<TRunAs> user = FindOrCreateTestUser(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    TemporaryDirectory dir;
    TSmallFileSystem small(dir / "small", "1m");
    if (!small.Mounted()) GTEST_SKIP() << small.Reason();
    TFixture fixture;
    fixture.failing = Lines(400 * 1024);
    fixture.WriteTo(dir, "small/");
    dir.OpenToAll();
    GiveTo(user, dir / "small");
    ASSERT_EQ(::chmod((dir / "small").c_str(), 0555), 0);
    TBatchOptions options;
    options.runAs = user;
    const TBatchResult result = RunBatch(dir / "small", "*.txt", Search, Replace, options);
    ::chmod((dir / "small").c_str(), 0755);
    ExpectOnlyTheFailingFileKept(dir, fixture, result, "small/", "No space left on device");
    ExpectNoTemporaryFile(dir / "small");
}

// The state folder on a file system of its own, 1 MiB: the originals are
// copied there, not linked, and undo restores them; the records are pruned
// to a tenth of its free space, the oldest first.
TEST(UndoOnAnotherFileSystem, OriginalsAreCopiedAndTheRecordsPrunedBySize)
{
    TemporaryDirectory dir;
    TSmallFileSystem small(dir / "state", "1m");
    if (!small.Mounted()) GTEST_SKIP() << small.Reason();
    const AnsiString storeFolder = dir / "state/undo";
    // 40 KB a run: a tenth of the free space holds two such records.
    const AnsiString old = "old" + AnsiString(40000, 'x') + "\r\n";
    const AnsiString renewed = "new" + AnsiString(40000, 'x') + "\r\n";
    for (int run = 0; run < 4; ++run) {
        dir.Write("a.txt", old);
        const TDirectory directory(dir.Path(), true);
        const TEntryVector entries(std::vector<AnsiString>{"a.txt"});
        TRunUndo undo(directory, TRunUndo::Bytes(directory, entries, false), "old", "new", storeFolder);
        ASSERT_TRUE(undo.Keeps()) << undo.WhyNot();
        TStringList workingList;
        ReplaceInFiles(directory, entries, "old", "new", false, workingList,
                       [](const Exception& e) { ADD_FAILURE() << e.Message(); });
        undo.End([](const Exception& e) { ADD_FAILURE() << e.Message(); });
        undo.Prune();
        ASSERT_TRUE(dir.Read("a.txt") == renewed);
    }
    const TUndoStore store(storeFolder);
    const std::vector<TUndoRecord> records = store.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_LT(records.size(), 4u) << "none pruned by size";
    std::uint64_t kept = 0;
    for (const TUndoRecord& record : records) kept += record.KeptBytes();
    EXPECT_LE(kept, store.Limit());
    ASSERT_EQ(records.back().entries.size(), 1u);
    EXPECT_TRUE(records.back().entries[0].copied);

    const TDirectory directory(dir.Path(), true);
    const TUndoAccount account = UndoRun(
        directory, store, records.back(), false, [](const Exception& e) { ADD_FAILURE() << e.Message(); },
        [](const AnsiString& shown, const AnsiString& what) { ADD_FAILURE() << shown << ": " << what; });
    EXPECT_EQ(account.restored, 1u);
    EXPECT_TRUE(dir.Read("a.txt") == old);
}

} // namespace
