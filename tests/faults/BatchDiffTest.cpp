// swapster-batch --diff and --files-from as people use them: the diff that
// patch -p1 applies to a copy of the directory gives exactly what the run
// then makes of it, for every kind of line end and change; text that is not
// bytes is shown decoded; colour as git's; a run, dry run or diff restricted
// to the names a list gives, and a name it does not list refused.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using TFiles = std::map<std::string, AnsiString>;

// The name becomes the test's suffix, so it must be unique within the suite and hold only letters,
// digits or underscores. Search and replace reach the driver as typed: the C++ literal "old\\r\\n"
// arrives with backslashes, and the driver itself turns the escapes into line ends.
struct TDiffCase {
    const char* name;
    TFiles files;
    AnsiString search, replace;
};

// Appends changedAt to the lines whose number divides by 7: Numbered(1, 60, " old") marks 7, 14
// and so on to 56, eight lines with six unmarked ones between neighbours. Both ends of the range
// are included.
AnsiString Numbered(int from, int to, const char* changedAt = "")
{
    AnsiString text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + (i % 7 == 0 ? changedAt : "") + "\r\n";
    return text;
}

// Some MiB read in several pieces, with changes here and there.
AnsiString Large()
{
    // The rows marked are 5, 1002, 1999 and so on, 61 in all, in a text of about 1.07 million
    // bytes.
    AnsiString text;
    for (int i = 0; i < 60000; ++i) text += "row " + std::to_string(i) + (i % 997 == 5 ? " old" : "") + " of many\n";
    return text;
}

class DiffAppliesTest : public testing::TestWithParam<TDiffCase> {};

// The order matters: the diff is taken while the directory is untouched, the copy is made before
// the real run, and only then are the patched copy and the run's own result compared. Copying
// after the run would hand patch text that is already changed.
TEST_P(DiffAppliesTest, PatchGivesACopyWhatTheRunGives)
{
    const TDiffCase& c = GetParam();
    // The diff is kept in a third directory, so that neither the mask "*" nor the comparison of
    // names ever meets it.
    TemporaryDirectory dir, copy, work;
    for (const auto& [name, content] : c.files) dir.Write(name, content);
    TBatchOptions options;
    options.leading = {"--diff"};
    const TBatchResult diff = RunBatch(dir.Path(), "*", c.search, c.replace, options);
    ASSERT_EQ(diff.exitCode, 0) << Joined(diff.errors);
    // Nothing changed by the diff, and no line on standard output but the diff's.
    for (const auto& [name, content] : c.files) ASSERT_EQ(dir.Read(name), content) << name;
    // The second form is for a name that has to be quoted, as in NamesToQuote. An empty diff fails
    // here too.
    EXPECT_TRUE(diff.outputBytes.starts_with("--- a/") || diff.outputBytes.starts_with("--- \"a/"))
        << diff.outputBytes.substr(0, 80);

    std::filesystem::copy(std::string(dir.Path()), std::string(copy.Path()), std::filesystem::copy_options::recursive);
    work.Write("changes.diff", diff.outputBytes);
    // -p1 strips the a/ and b/ of the headers. patch changes to the -d directory before it opens
    // the -i file, so a relative path there would be looked up inside the copy.
    const std::string patch = "patch -p1 -s -d '" + copy.Path() + "' -i '" + (work / "changes.diff") + "'";
    // patch exits with 1 when a hunk is rejected, so 0 means that every hunk found its place.
    ASSERT_EQ(std::system(patch.c_str()), 0) << diff.outputBytes;

    const TBatchResult run = RunBatch(dir.Path(), "*", c.search, c.replace);
    ASSERT_EQ(run.exitCode, 0) << Joined(run.errors);
    // GNU patch leaves an .orig file when a hunk fits only at an offset or with fuzz, and a .rej
    // file when it does not fit. Equal names therefore also show that line numbers and context
    // were exact.
    EXPECT_EQ(copy.Names(), dir.Names()) << "patch left files of its own";
    for (const auto& [name, content] : c.files) {
        // Without this a case whose search text matches nothing could pass with two equal,
        // unchanged directories.
        EXPECT_NE(dir.Read(name), content) << name << ": the run did not change it";
        EXPECT_EQ(copy.Read(name), dir.Read(name)) << name << "\n" << diff.outputBytes;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ByteFiles, DiffAppliesTest, testing::Values(
    TDiffCase{"CrLf", {{"a.htm", "one\r\ntwo old\r\nthree\r\n"}}, "old", "new"},
    TDiffCase{"Lf", {{"a.htm", "old\nx\n"}}, "old", "new"},
    TDiffCase{"Cr", {{"a.htm", "a old\rb\r"}}, "old", "new"},
    TDiffCase{"Mixed", {{"a.htm", "a\r\nold\nb\rc\n\r"}}, "old", "new"},
    TDiffCase{"NoFinalBreak", {{"a.htm", "one\r\nx old"}, {"b.htm", "old\r\nlast"}}, "old", "new"},
    TDiffCase{"TheCap", {{"a.htm", "a-a\r\n"}}, "a", "ab"},
    TDiffCase{"AcrossLines", {{"a.htm", "zero\r\none\r\ntwo\r\nthree\r\n"}}, "one\\r\\ntwo", "both"},
    TDiffCase{"LinesDeleted", {{"a.htm", "keep\r\nold\r\nold\r\nkeep\r\n"}}, "old\\r\\n", ""},
    TDiffCase{"LinesAdded", {{"a.htm", "keep\r\nold\r\nkeep\r\n"}}, "old", "n\\r\\ne\\r\\nw"},
    TDiffCase{"FarApart", {{"a.htm", Numbered(1, 60, " old")}}, "old", "new"},
    TDiffCase{"RepeatedLines", {{"a.htm", "}\r\n}\r\nold\r\n}\r\n}\r\n\r\n\r\nold\r\n}\r\n"}}, "old", "}"},
    TDiffCase{"NotUtf8", {{"a.htm", "caf\xe9 old\r\n\xff\xfe\r\n"}}, "old", "new"},
    TDiffCase{"NamesToQuote", {{"my file.htm", "old\r\n"}, {"tab\there.htm", "old\r\n"}, {"quote\"d.htm", "old\r\n"}}, "old", "new"},
    TDiffCase{"Large", {{"large.log", Large()}}, "old", "new"}
), [](const testing::TestParamInfo<TDiffCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(BatchDiff, TextThatIsNotBytesIsShownDecodedUnderALineThatSaysSo)
{
    TemporaryDirectory dir;
    // A UTF-16 LE byte order mark, then "old\r\n" in two-byte units, 12 bytes in all. The s suffix
    // is needed because a plain literal would end at its first zero byte. The mark outranks the
    // --encoding option, as the label expected below shows.
    dir.Write("u.txt", "\xff\xfeo\0l\0d\0\r\0\n\0"s);
    // Byte E9 is é in windows-1252, and so appears as C3 A9 in the expected diff.
    dir.Write("w.txt", "caf\xe9 old\r\n");
    TBatchOptions options;
    options.leading = {"--diff", "--encoding=windows-1252"};
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", "old", "new", options);
    ASSERT_EQ(result.exitCode, 0) << Joined(result.errors);
    EXPECT_EQ(result.outputBytes, "u.txt: UTF-16 LE, shown decoded as UTF-8 (patch does not apply to its bytes)\n"
                                  "--- a/u.txt\n+++ b/u.txt\n@@ -1 +1 @@\n-old\r\n+new\r\n"
                                  "w.txt: windows-1252, shown decoded as UTF-8 (patch does not apply to its bytes)\n"
                                  "--- a/w.txt\n+++ b/w.txt\n@@ -1 +1 @@\n-caf\xC3\xA9 old\r\n+caf\xC3\xA9 new\r\n");
    EXPECT_EQ(result.account, "2 would change, 0 without a match, 0 failed");
}

TEST(BatchDiff, ColourAsGitGivesIt)
{
    TemporaryDirectory dir;
    dir.Write("a.htm", "old\r\n");
    const AnsiString plain = "--- a/a.htm\n+++ b/a.htm\n@@ -1 +1 @@\n-old\r\n+new\r\n";
    // Bold for the file headers, cyan for the hunk header, red for the removed line and green for
    // the added one. The reset comes after the carriage return but before the newline, so the
    // line's own \r stays inside the colour.
    const AnsiString coloured = "\033[1m--- a/a.htm\033[m\n\033[1m+++ b/a.htm\033[m\n\033[36m@@ -1 +1 @@\033[m\n"
                                "\033[31m-old\r\033[m\n\033[32m+new\r\033[m\n";
    // Standard output is a pipe here, which auto does not colour.
    const struct {
        std::vector<AnsiString> options;
        AnsiString output;
    } cases[] = {{{"--diff"}, plain},
                 {{"--diff", "--color=auto"}, plain},
                 {{"--diff", "--color=never"}, plain},
                 {{"--diff", "--color=always"}, coloured},
                 {{"--diff", "--color"}, coloured}};
    for (const auto& c : cases) {
        TBatchOptions options;
        options.leading = c.options;
        const TBatchResult result = RunBatch(dir.Path(), "*.htm", "old", "new", options);
        EXPECT_EQ(result.exitCode, 0);
        // The last option names the failing case, as it is the one that differs between them.
        EXPECT_EQ(result.outputBytes, c.output) << c.options.back();
    }
    TBatchOptions wrong;
    wrong.leading = {"--diff", "--color=rainbow"};
    const TBatchResult refused = RunBatch(dir.Path(), "*.htm", "old", "new", wrong);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.errors,
              std::vector<AnsiString>{"swapster-batch: --color takes auto, always or never, not \"rainbow\""});
}

// One list and what the run must make of it. The changed files are expected in the order of the
// directory's names, not of the list: "Listed" gives c.htm first but expects a.htm first.
struct TFilesFromCase {
    const char* name;
    // The list, given on standard input where viaInput, else in a file.
    AnsiString list;
    std::vector<AnsiString> options;
    bool viaInput;
    int exitCode;
    // The files changed, and the errors.
    std::vector<AnsiString> changed;
    // Each expected error must contain "DIR", which stands for the temporary directory's path; the
    // test puts the real path in its place, and the replacement throws where there is none.
    std::vector<AnsiString> errors;
};

class FilesFromTest : public testing::TestWithParam<TFilesFromCase> {};

TEST_P(FilesFromTest, RestrictsTheRunToTheNamesListed)
{
    const TFilesFromCase& c = GetParam();
    TemporaryDirectory dir, lists;
    // Every file holds the search text, so one that the list fails to keep out shows up as
    // changed. d.txt lies outside the mask, and the name with a newline can be listed only with
    // NUL separators.
    for (const char* name : {"a.htm", "b.htm", "c.htm", "line\nbreak.htm", "d.txt"}) dir.Write(name, "old\r\n");
    // Kept apart from the directory under test, so that the list is not among its names.
    lists.Write("names", c.list);
    TBatchOptions options;
    options.leading = c.options;
    options.leading.push_back(c.viaInput ? "--files-from=-" : "--files-from=" + (lists / "names"));
    // The driver's input is written to a pipe before the process starts, so a list must be short
    // enough to fit in it.
    if (c.viaInput) options.input = c.list;
    const TBatchResult result = RunBatch(dir.Path(), "*.htm", "old", "new", options);
    EXPECT_EQ(result.exitCode, c.exitCode) << Joined(result.errors);
    std::vector<AnsiString> errors = c.errors;
    // Searches from the end because the directory comes last in the message, after the file name
    // and the mask.
    for (AnsiString& error : errors) error.replace(error.rfind("DIR"), 3, dir.Path());
    EXPECT_EQ(result.errors, errors);
    std::vector<AnsiString> changed;
    for (const AnsiString& name : dir.Names())
        if (dir.Read(name) != "old\r\n") changed.push_back(name);
    // In NotUnderTheMask a.htm is a valid entry, yet nothing may change: one refused name stops
    // the whole run before it writes.
    EXPECT_EQ(changed, c.changed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, FilesFromTest, testing::Values(
    TFilesFromCase{"Listed", "c.htm\na.htm\n", {}, false, 0, {"a.htm", "c.htm"}, {}},
    TFilesFromCase{"FromStandardInput", "b.htm\n", {}, true, 0, {"b.htm"}, {}},
    TFilesFromCase{"CrLfLinesAndTwiceAndEmpty", "b.htm\r\n\r\nb.htm", {}, false, 0, {"b.htm"}, {}},
    TFilesFromCase{"NulSeparated", "line\nbreak.htm\0a.htm"s, {"-0"}, false, 0, {"a.htm", "line\nbreak.htm"}, {}},
    TFilesFromCase{"NulFromStandardInput", "line\nbreak.htm\0"s, {"--null"}, true, 0, {"line\nbreak.htm"}, {}},
    TFilesFromCase{"NotUnderTheMask", "a.htm\nd.txt\nnone.htm\n", {}, false, 2, {},
        {"swapster-batch: \"d.txt\" is not a file that \"*.htm\" lists in \"DIR\"",
         "swapster-batch: \"none.htm\" is not a file that \"*.htm\" lists in \"DIR\""}},
    TFilesFromCase{"ANewlineNameWithoutNul", "line\nbreak.htm\n", {}, false, 2, {},
        {"swapster-batch: \"line\" is not a file that \"*.htm\" lists in \"DIR\"",
         "swapster-batch: \"break.htm\" is not a file that \"*.htm\" lists in \"DIR\""}},
    TFilesFromCase{"ADryRun", "a.htm\n", {"-n"}, false, 0, {}, {}},
    TFilesFromCase{"Empty", "", {}, false, 0, {}, {}}
), [](const testing::TestParamInfo<TFilesFromCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(FilesFrom, RestrictsTheDiffAndADryRunsLinesAndAListThatCannotBeReadIsAUsageError)
{
    TemporaryDirectory dir;
    dir.Write("a.htm", "old\r\n");
    dir.Write("b.htm", "old\r\n");
    TBatchOptions options;
    options.input = "b.htm\n";
    options.leading = {"--diff", "--files-from=-"};
    EXPECT_EQ(RunBatch(dir.Path(), "*.htm", "old", "new", options).outputBytes,
              "--- a/b.htm\n+++ b/b.htm\n@@ -1 +1 @@\n-old\r\n+new\r\n");
    // The input stays set in options, and each run gets a pipe of its own, so the same list is
    // read again.
    options.leading = {"-n", "--files-from=-"};
    const TBatchResult dry = RunBatch(dir.Path(), "*.htm", "old", "new", options);
    EXPECT_EQ(dry.output, std::vector<AnsiString>{"b.htm: 1 replacement"});
    EXPECT_EQ(dry.account, "1 would change, 0 without a match, 0 failed");

    TBatchOptions missing;
    missing.leading = {"--files-from=" + (dir / "nosuch")};
    const TBatchResult refused = RunBatch(dir.Path(), "*.htm", "old", "new", missing);
    EXPECT_EQ(refused.exitCode, 2);
    // An assertion that ends the test, since the next line reads the first error.
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].rfind("Cannot open file \"", 0), 0u) << refused.errors[0];
    // A list that cannot be opened must not be taken as no list, which would let the run change
    // everything under the mask.
    EXPECT_EQ(dir.Read("a.htm"), "old\r\n");
    // Not for an undo.
    TBatchOptions undo;
    undo.leading = {"--undo", "--files-from=-"};
    // An undo takes the directory alone, without mask, search or replacement, hence the call that
    // passes its arguments as they are.
    EXPECT_EQ(RunBatchWith({dir.Path()}, undo).exitCode, 2);
}

} // namespace
