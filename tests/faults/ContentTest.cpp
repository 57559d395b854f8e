// Bytes that are no plain text reach the disk again as they were, with only
// their line ends made CR LF, and only in files that held the search text.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct TContentCase {
    const char* name;
    AnsiString content;
    // As the driver takes them: \r and \n stand for CR and LF.
    const char* search;
    const char* replace;
    // The file afterwards; the same as content when it must not be written.
    AnsiString expected;
};

void PrintTo(const TContentCase& c, std::ostream* out) { *out << c.name; }

class Content : public testing::TestWithParam<TContentCase> {};

TEST_P(Content, ReachesTheDiskAsExpected)
{
    const TContentCase& c = GetParam();
    TemporaryDirectory dir;
    dir.Write("file.txt", c.content);
    TBatchOptions options;
    options.backup = true;
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", c.search, c.replace, options);
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    EXPECT_EQ(dir.Read("file.txt"), c.expected);
    const bool written = c.expected != c.content;
    EXPECT_EQ(dir.Exists("file.txt.BAK"), written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Content,
    testing::Values(
        TContentCase{"NulBytes", "a\0needle\0b\nnext\0"s, "needle", "pin", "a\0pin\0b\r\nnext\0\r\n"s},
        TContentCase{"NulInTheSearchTextsNeighbourhoodOnly", "\0\0needle\0\0"s, "needle", "", "\0\0\0\0\r\n"s},
        TContentCase{"InvalidUtf8", "\xff\xfe needle \xc3(\xa0\xa1\n", "needle", "pin",
                     "\xff\xfe pin \xc3(\xa0\xa1\r\n"},
        TContentCase{"InvalidUtf8InTheSearchText", "caf\xe9 ok", "caf\xe9", "cafe", "cafe ok\r\n"},
        TContentCase{"CrOnlyLineEnds", "one\rneedle\rthree\r", "needle", "pin", "one\r\npin\r\nthree\r\n"},
        TContentCase{"MixedLineEnds", "a\r\nneedle\nb\rc\n\r", "needle", "pin", "a\r\npin\r\nb\r\nc\r\n\r\n"},
        TContentCase{"NoFinalLineEnd", "first\nlast needle", "needle", "pin", "first\r\nlast pin\r\n"},
        TContentCase{"SearchAcrossALineBreakOfAnLfFile", "end of\nline", "of\\r\\nline", "joined", "end joined\r\n"},
        TContentCase{"LineBreakInTheReplacement", "a-b", "-", "\\r\\n", "a\r\nb\r\n"},
        TContentCase{"BackslashesAsBytes", "C:\\dir\\old\n", "\\\\old", "\\\\new", "C:\\dir\\new\r\n"},
        TContentCase{"WithoutTheTextStaysByteForByte", "lf only\nno final end", "needle", "pin",
                     "lf only\nno final end"},
        TContentCase{"EmptyFileIsNeverWritten", "", "needle", "pin", ""}),
    [](const testing::TestParamInfo<TContentCase>& info) { return std::string(info.param.name); });

TEST(LargeContent, HundredMegabytesOnOneLine)
{
    TemporaryDirectory dir;
    const std::size_t half = 50 * 1024 * 1024;
    AnsiString content(half, 'a');
    content += "needle";
    content.append(half, 'b');
    dir.Write("big.txt", content);
    content.clear();
    content.shrink_to_fit();
    TBatchOptions options;
    options.backup = true;
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", "needle", "pin", options);
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    const AnsiString rewritten = dir.Read("big.txt");
    ASSERT_EQ(rewritten.size(), 2 * half + 5);
    EXPECT_EQ(rewritten.find_first_not_of('a'), half);
    EXPECT_EQ(rewritten.compare(half, 3, "pin"), 0);
    EXPECT_EQ(rewritten.find_first_not_of('b', half + 3), 2 * half + 3);
    EXPECT_EQ(rewritten.compare(2 * half + 3, 2, "\r\n"), 0);
    const AnsiString backup = dir.Read("big.txt.BAK");
    ASSERT_EQ(backup.size(), 2 * half + 8);
    EXPECT_EQ(backup.compare(half, 6, "needle"), 0);
    EXPECT_EQ(backup.compare(2 * half + 6, 2, "\r\n"), 0);
}

} // namespace
