// The driver's texts and masks as users type them: -F takes SEARCH and
// REPLACE as typed, and a mask that matches no file says so without failing.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, LiteralTextsAreTakenAsTyped)
{
    const struct {
        std::vector<AnsiString> leading;
        const char* after;
    } cases[] = {
        // clang-format off
        {{}, "paths C:\\notes\r\n"},
        {{"-F"}, "paths D:\\notes\r\n"},
        {{"--literal"}, "paths D:\\notes\r\n"},
        // clang-format on
    };
    for (const auto& c : cases) {
        TemporaryDirectory dir;
        dir.Write("a.txt", "paths C:\\notes\r\n");
        TBatchOptions options;
        options.leading = c.leading;
        const TBatchResult result = RunBatch(dir.Path(), "*.txt", "C:\\notes", "D:\\notes", options);
        EXPECT_TRUE(Ended(result)) << Joined(result.errors);
        EXPECT_EQ(dir.Read("a.txt"), c.after) << testing::PrintToString(c.leading);
    }
}

TEST(CommandLine, AMaskThatMatchesNoFileSaysSoAndIsNoFailure)
{
    TemporaryDirectory dir;
    dir.Write("a.txt", "old\r\n");
    const TBatchResult result = RunBatch(dir.Path(), "'*.htm'", "old", "new");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors,
              std::vector<AnsiString>{"swapster-batch: no file in " + dir.Path() + " matches the mask '*.htm'"});
    EXPECT_EQ(result.account, "0 changed, 0 without a match, 0 failed");
    EXPECT_EQ(dir.Read("a.txt"), "old\r\n");
}

} // namespace
