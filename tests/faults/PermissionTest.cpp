// Permission faults, run by a user whom the permission bits bind: each failing
// file gives one error naming it and stays untouched, and the run goes on.
#include "BatchDriver.h"
#include "TestUser.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const AnsiString WithText = "before needle after\r\n";
const AnsiString WithoutText = "nothing to find\r\n";
const AnsiString Rewritten = "before thread after\r\n";
const AnsiString EarlierBackup = "an earlier backup\r\n";

struct TPermissionCase {
    const char* name;
    mode_t fileMode;
    bool hasText;
    mode_t directoryMode;
    bool backup;
    // Mode of a file already standing in the backup's place; 0 for none.
    mode_t backupMode;
    // The file that the one error names; nullptr when no error is expected.
    const char* errorNames;
    bool rewritten;
};

void PrintTo(const TPermissionCase& c, std::ostream* out) { *out << c.name; }

class Permissions : public testing::TestWithParam<TPermissionCase> {};

TEST_P(Permissions, OneErrorForTheFailingFileAndTheRunGoesOn)
{
    const TPermissionCase& c = GetParam();
    std::string whyNot;
    const std::optional<TRunAs> user = FindOrCreateTestUser(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;

    TemporaryDirectory dir;
    dir.OpenToAll();
    ASSERT_EQ(::mkdir((dir / "run").c_str(), 0755), 0);
    const AnsiString original = c.hasText ? WithText : WithoutText;
    dir.Write("run/a.txt", original, c.fileMode);
    if (c.backupMode) dir.Write("run/a.txt.BAK", EarlierBackup, c.backupMode);
    // A later file that the run must still reach.
    dir.Write("run/z.txt", WithText);
    GiveTo(user, dir / "run");
    ASSERT_EQ(::chmod((dir / "run").c_str(), c.directoryMode), 0);
    struct stat before;
    ASSERT_EQ(::stat((dir / "run/a.txt").c_str(), &before), 0);

    TBatchOptions options;
    options.backup = c.backup;
    options.runAs = user;
    const TBatchResult result = RunBatch(dir / "run", "*.txt", "needle", "thread", options);
    ::chmod((dir / "run").c_str(), 0755);

    EXPECT_TRUE(Ended(result)) << Joined(result.errors);
    if (c.errorNames) {
        EXPECT_TRUE(OneErrorNaming(result, c.errorNames)) << Joined(result.errors);
    } else {
        EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    }
    struct stat after;
    ASSERT_EQ(::stat((dir / "run/a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    if (c.directoryMode != 0755) {
        // No new name could be made, so the rewrite went into the file itself.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // Not root, the tests could not read an unreadable file either.
    ::chmod((dir / "run/a.txt").c_str(), c.fileMode | 0400);
    EXPECT_EQ(dir.Read("run/a.txt"), c.rewritten ? Rewritten : original);
    EXPECT_EQ(dir.Read("run/z.txt"), Rewritten);
    // A file that is refused gets no backup.
    if (c.backupMode && !c.rewritten) {
        EXPECT_EQ(dir.Read("run/a.txt.BAK"), EarlierBackup);
    } else if (c.backup && c.hasText && c.rewritten) {
        EXPECT_EQ(dir.Read("run/a.txt.BAK"), original);
    } else {
        EXPECT_FALSE(dir.Exists("run/a.txt.BAK"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Permissions,
    testing::Values(TPermissionCase{"UnreadableFile", 0000, true, 0755, true, 0, "a.txt", false},
                    TPermissionCase{"ReadOnlyFileWithTheText", 0444, true, 0755, false, 0, "a.txt", false},
                    TPermissionCase{"ReadOnlyFileWithTheTextGetsNoBackup", 0444, true, 0755, true, 0, "a.txt", false},
                    TPermissionCase{"ReadOnlyFileWithoutTheText", 0444, false, 0755, true, 0, nullptr, false},
                    TPermissionCase{"ReadOnlyDirectoryWithAWritableFile", 0644, true, 0555, false, 0, nullptr, true},
                    TPermissionCase{"ReadOnlyFileOfTheUserInTheBackupsPlaceIsReplaced", 0644, true, 0755, true, 0444,
                                    nullptr, true}),
    [](const testing::TestParamInfo<TPermissionCase>& info) { return std::string(info.param.name); });

// A read-only file with the text, backups on: refused, and no backup that
// would refuse later runs; once the user makes it writable, the next run
// changes it. A read-only backup left by an earlier version is replaced.
TEST(Permissions, ReadOnlyFileIsRefusedWithoutABackupAndChangedOnceWritable)
{
    std::string whyNot;
    const std::optional<TRunAs> user = FindOrCreateTestUser(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    TemporaryDirectory dir;
    dir.OpenToAll();
    ASSERT_EQ(::mkdir((dir / "run").c_str(), 0755), 0);
    dir.Write("run/ro.txt", WithText, 0444);
    dir.Write("run/old.txt", WithText, 0644);
    dir.Write("run/old.txt.BAK", EarlierBackup, 0444);
    GiveTo(user, dir / "run");
    TBatchOptions options;
    options.backup = true;
    options.runAs = user;
    const TBatchResult first = RunBatch(dir / "run", "*.txt", "needle", "thread", options);
    EXPECT_TRUE(OneErrorNaming(first, "ro.txt")) << Joined(first.errors);
    EXPECT_EQ(dir.Read("run/ro.txt"), WithText);
    EXPECT_FALSE(dir.Exists("run/ro.txt.BAK"));
    EXPECT_EQ(dir.Read("run/old.txt"), Rewritten);
    EXPECT_EQ(dir.Read("run/old.txt.BAK"), WithText);

    ASSERT_EQ(::chmod((dir / "run/ro.txt").c_str(), 0644), 0);
    const TBatchResult second = RunBatch(dir / "run", "ro.txt", "needle", "thread", options);
    EXPECT_TRUE(Ended(second) && second.errors.empty()) << Joined(second.errors);
    EXPECT_EQ(dir.Read("run/ro.txt"), Rewritten);
    EXPECT_EQ(dir.Read("run/ro.txt.BAK"), WithText);
}

} // namespace
