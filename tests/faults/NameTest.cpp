// File names as the file system may hold them: every byte but '/' and NUL.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

const AnsiString Old = "old needle\r\n";
const AnsiString New = "old pin\r\n";

TEST(Names, UnusualNamesAreRewrittenWithTheirBackups)
{
    const std::vector<AnsiString> names = {
        "with  two spaces .txt",
        "-leading-dash.txt",
        "--backup",
        "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac.txt",
        "latin1 \xe9t\xe9 \xff.txt",
        "quote\" and \\ backslash.txt",
        "page.htm.BAK",
    };
    TemporaryDirectory dir;
    for (const AnsiString& name : names) dir.Write(name, Old);
    TBatchOptions options;
    options.backup = true;
    const TBatchResult result = RunBatch(dir.Path(), "*", "needle", "pin", options);
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    for (const AnsiString& name : names) {
        EXPECT_EQ(dir.Read(name), New) << name;
        EXPECT_EQ(dir.Read(name + ".BAK"), Old) << name;
    }
    // A name that already ends in .BAK gets a second suffix, and the backups
    // of this run were not processed by it.
    EXPECT_TRUE(dir.Exists("page.htm.BAK.BAK"));
    EXPECT_EQ(dir.Names().size(), 2 * names.size());
}

TEST(Names, BackupNameTooLongGivesOneErrorAndLeavesTheTarget)
{
    TemporaryDirectory dir;
    const AnsiString longest = AnsiString(251, 'n') + ".txt";
    ASSERT_EQ(longest.size(), 255u);
    dir.Write(longest, Old);
    dir.Write("z.txt", Old);
    TBatchOptions options;
    options.backup = true;
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", "needle", "pin", options);
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(OneErrorNaming(result, longest + ".BAK")) << Joined(result.errors);
    EXPECT_EQ(dir.Read(longest), Old);
    EXPECT_EQ(dir.Read("z.txt"), New);
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{longest, "z.txt", "z.txt.BAK"}));

    // Without backups nothing longer than the name itself is needed.
    const TBatchResult again = RunBatch(dir.Path(), "*.txt", "needle", "pin");
    EXPECT_TRUE(Ended(again));
    EXPECT_TRUE(again.errors.empty()) << Joined(again.errors);
    EXPECT_EQ(dir.Read(longest), New);
}

} // namespace
