// What a file holds decides how it is read: binary data is left alone, UTF-16
// text is searched as characters and stays UTF-16, other text reaches the disk
// again as it was but for the text replaced, line ends included, and only in
// files that held the search text. --bytes reads every file as bytes, as the
// line list always has, and with CR LF line ends joins its lines as it did.
#include "BatchDriver.h"

#include "reference/LiteralKeptLineEnds.h"
#include "reference/LiteralReplaceRepeated.h"
#include "text/StringList.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// UTF-16 of ASCII text, without a byte order mark.
AnsiString Le(std::string_view ascii)
{
    AnsiString bytes;
    for (const char c : ascii) bytes += {c, '\0'};
    return bytes;
}

AnsiString Be(std::string_view ascii)
{
    AnsiString bytes;
    for (const char c : ascii) bytes += {'\0', c};
    return bytes;
}

const AnsiString LeMark = "\xff\xfe";
const AnsiString BeMark = "\xfe\xff";
// U+1F600 and U+1F642, in UTF-8 and as UTF-16 LE surrogate pairs.
const AnsiString Grin = "\xf0\x9f\x98\x80";
const AnsiString Smile = "\xf0\x9f\x99\x82";
const AnsiString GrinLe = "\x3d\xd8\x00\xde"s;
const AnsiString SmileLe = "\x3d\xd8\x42\xde";

// The driver's line for a binary file left alone, after its name.
const char* const Binary = "binary, left alone";

struct TContentCase {
    const char* name;
    AnsiString content;
    // The texts as bytes; the driver is given them escaped.
    AnsiString search;
    AnsiString replace;
    // The file afterwards (the same as content when it must not be written),
    // and its backup ("" for none).
    AnsiString expected;
    AnsiString backup;
    // What the dry run says of the file after its name: its line of a file
    // that would change, Binary, or "" for a file without a match.
    const char* note;
    // An option put before the others, if any.
    const char* option = nullptr;
    // Where the file is to be made sparse: its size, the rest a hole.
    off_t holeTo = 0;
};

void PrintTo(const TContentCase& c, std::ostream* out) { *out << c.name; }

// text as the driver takes it: \r, \n and \\ for CR, LF and a backslash.
AnsiString Escaped(const AnsiString& text)
{
    AnsiString escaped;
    for (const char c : text) escaped += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : AnsiString(1, c);
    return escaped;
}

// A file without the text comes first, so that the case's file is read ahead
// of its turn where the run reads ahead.
const char* const First = "0-first.txt";
const AnsiString Nothing = "nothing here\r\n";

void Make(const TemporaryDirectory& dir, const TContentCase& c)
{
    dir.Write(First, Nothing);
    dir.Write("file.txt", c.content);
    if (c.holeTo) {
        ASSERT_EQ(::truncate((dir / "file.txt").c_str(), c.holeTo), 0);
    }
}

AnsiString Held(const TContentCase& c)
{
    return c.holeTo ? c.content + AnsiString(c.holeTo - c.content.size(), '\0') : c.content;
}

TBatchResult RunOver(const TemporaryDirectory& dir, const TContentCase& c, bool dryRun, const char* option,
                     const char* second = nullptr)
{
    TBatchOptions options;
    options.backup = true;
    options.dryRun = dryRun;
    for (const char* given : {option, second})
        if (given) options.leading.push_back(given);
    return RunBatch(dir.Path(), "*.txt", Escaped(c.search), Escaped(c.replace), options);
}

AnsiString Account(const char* note, bool dryRun)
{
    const AnsiString changed = dryRun ? "would change" : "changed";
    if (*note == '\0') return "0 " + changed + ", 2 without a match, 0 failed";
    if (AnsiString(note) == Binary) return "0 " + changed + ", 1 without a match, 0 failed, 1 binary left alone";
    return "1 " + changed + ", 1 without a match, 0 failed";
}

class Content : public testing::TestWithParam<TContentCase> {};

// The dry run, then the run: the preview names the file as the run treats
// it and leaves it alone; the run leaves the file and its backup as expected.
TEST_P(Content, IsReadAsWhatItHolds)
{
    const TContentCase& c = GetParam();
    TemporaryDirectory dir;
    Make(dir, c);
    const AnsiString note = c.note;
    const AnsiString line = "file.txt: " + note;
    const bool binary = note == Binary;

    const TBatchResult preview = RunOver(dir, c, true, c.option);
    EXPECT_TRUE(Ended(preview));
    EXPECT_TRUE(preview.errors.empty()) << Joined(preview.errors);
    EXPECT_EQ(preview.output, note.empty() || binary ? std::vector<AnsiString>{} : std::vector<AnsiString>{line});
    EXPECT_EQ(preview.leftAlone, binary ? std::vector<AnsiString>{line} : std::vector<AnsiString>{});
    EXPECT_EQ(preview.account, Account(c.note, true));
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{First, "file.txt"}));
    EXPECT_TRUE(dir.Read("file.txt") == Held(c));

    const TBatchResult result = RunOver(dir, c, false, c.option);
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    EXPECT_TRUE(result.output.empty());
    EXPECT_EQ(result.leftAlone, preview.leftAlone);
    EXPECT_EQ(result.account, Account(c.note, false));
    EXPECT_TRUE(dir.Read("file.txt") == (c.expected == c.content ? Held(c) : c.expected));
    EXPECT_EQ(dir.Read(First), Nothing);
    EXPECT_EQ(dir.Exists("file.txt.BAK"), !c.backup.empty());
    if (!c.backup.empty()) {
        EXPECT_EQ(dir.Read("file.txt.BAK"), c.backup);
    }
}

// --bytes over the same files with CR LF line ends: every one is read as
// bytes, its lines joined with CR LF, and rewritten where those bytes hold
// the search text.
TEST_P(Content, AsBytesIsTheLineListsReading)
{
    const TContentCase& c = GetParam();
    TemporaryDirectory dir;
    Make(dir, c);
    TStringList list;
    list.SetText(Held(c));
    const AnsiString loaded = list.Text();
    const bool found = !c.search.empty() && loaded.find(c.search) != AnsiString::npos;
    const TBatchResult result = RunOver(dir, c, false, "--bytes", "--line-ends=crlf");
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    EXPECT_TRUE(result.leftAlone.empty());
    if (!found) {
        EXPECT_TRUE(dir.Read("file.txt") == Held(c));
        EXPECT_FALSE(dir.Exists("file.txt.BAK"));
        return;
    }
    list.SetText(LiteralReplaceRepeated(loaded, c.search, c.replace));
    EXPECT_TRUE(dir.Read("file.txt") == list.Text());
    EXPECT_TRUE(dir.Read("file.txt.BAK") == loaded);
}

// --bytes with line ends kept patches bytes: a file whose bytes hold the
// search text (a line break in it matching any) has only the text replaced,
// binary data too, and its backup is the file as it was.
TEST_P(Content, AsBytesKeepsEveryOtherByte)
{
    const TContentCase& c = GetParam();
    TemporaryDirectory dir;
    Make(dir, c);
    const AnsiString held = Held(c);
    const AnsiString expected = LiteralKeptReplace(held, c.search, c.replace, "\n");
    const TBatchResult result = RunOver(dir, c, false, "--bytes", "--line-ends=keep");
    EXPECT_TRUE(Ended(result));
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    EXPECT_TRUE(result.leftAlone.empty());
    EXPECT_TRUE(dir.Read("file.txt") == expected);
    // Written, and backed up, where its bytes hold the search text.
    const bool found = LiteralKept::Tokens(held).folded.find(LiteralKept::Tokens(c.search).folded) != AnsiString::npos;
    EXPECT_EQ(dir.Exists("file.txt.BAK"), found && !c.search.empty());
    if (dir.Exists("file.txt.BAK")) {
        EXPECT_TRUE(dir.Read("file.txt.BAK") == held);
    }
}

const AnsiString Elf = "\x7f"
                       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0 Table\n\0\0"s;
const AnsiString Png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10 a \n\xae"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, Content,
    testing::Values(
        // Binary data: never written, named where it holds the text.
        TContentCase{"PngLikeBytesWithLf", Png, "a", "A", Png, "", Binary},
        TContentCase{"ElfLikeBytes", Elf, "Table", "Chair", Elf, "", Binary},
        TContentCase{"BinaryWithoutTheTextIsWithoutAMatch", Elf, "zzz", "y", Elf, "", ""},
        TContentCase{"TextWithOneNul", "one needle\n\0two needle\n"s, "needle", "pin", "one needle\n\0two needle\n"s,
                     "", Binary},
        TContentCase{"SparseFileWithAHole", "Table in the data\n", "Table", "Chair", "Table in the data\n", "", Binary,
                     nullptr, 8 << 20},
        TContentCase{"SparseFileWithoutTheTextInItsData", "only data\n", "Table", "Chair", "only data\n", "", "",
                     nullptr, 8 << 20},
        TContentCase{"Utf32LittleEndianMark", "\xff\xfe\0\0T\0\0\0a\0\0\0"s, "T", "X", "\xff\xfe\0\0T\0\0\0a\0\0\0"s,
                     "", Binary},
        TContentCase{"Utf32BigEndianMark", "\0\0\xfe\xff\0\0\0T"s, "T", "X", "\0\0\xfe\xff\0\0\0T"s, "", Binary},
        TContentCase{"Utf16MarkBeforeAnOddLength", "\xff\xfe needle \xc3(\xa0\xa1\n", "needle", "pin",
                     "\xff\xfe needle \xc3(\xa0\xa1\n", "", Binary},
        TContentCase{"Utf16UnpairedSurrogate", LeMark + Le("Table ") + "\x00\xd8"s + Le("!"), "Table", "Chair",
                     LeMark + Le("Table ") + "\x00\xd8"s + Le("!"), "", ""},
        // UTF-16 with its mark: found as characters, written back the same way.
        TContentCase{"Utf16LeWithCrLf", LeMark + Le("Hello Table\r\nnext\r\n"), "Table", "Chair",
                     LeMark + Le("Hello Chair\r\nnext\r\n"), LeMark + Le("Hello Table\r\nnext\r\n"),
                     "UTF-16 LE, 1 replacement"},
        TContentCase{"Utf16LeWithLf", LeMark + Le("a Table\nb\n"), "Table", "Chair", LeMark + Le("a Chair\nb\n"),
                     LeMark + Le("a Table\nb\n"), "UTF-16 LE, 1 replacement"},
        TContentCase{"Utf16BeWithoutAFinalBreak", BeMark + Be("x Table"), "Table", "Chair", BeMark + Be("x Chair"),
                     BeMark + Be("x Table"), "UTF-16 BE, 1 replacement"},
        TContentCase{"Utf16SearchAcrossALineEnd", LeMark + Le("a b\r\nb c\r\n"), "b\r\nb", "X",
                     LeMark + Le("a X c\r\n"), LeMark + Le("a b\r\nb c\r\n"), "UTF-16 LE, 1 replacement"},
        TContentCase{"Utf16SurrogatePairs", LeMark + Le("smile ") + GrinLe + Le("\r\n"), Grin, Smile,
                     LeMark + Le("smile ") + SmileLe + Le("\r\n"), LeMark + Le("smile ") + GrinLe + Le("\r\n"),
                     "UTF-16 LE, 1 replacement"},
        TContentCase{"Utf16CapReached", LeMark + Le("a-a\r\n"), "a", "ab",
                     LeMark + Le("a" + AnsiString(1000, 'b') + "-a\r\n"), LeMark + Le("a-a\r\n"),
                     "UTF-16 LE, 1000 replacements, cap of 1000 reached"},
        TContentCase{"Utf16BeWhoseBytesLookLikeALine", BeMark + "\x0d\x0a", "\xe0\xb4\x8a", "x", BeMark + Be("x"),
                     BeMark + "\x0d\x0a", "UTF-16 BE, 1 replacement"},
        TContentCase{"Utf16WithoutTheText", LeMark + Le("nothing\n"), "Table", "Chair", LeMark + Le("nothing\n"), "",
                     ""},
        TContentCase{"InvalidUtf8SearchTextIsNoCharacter", LeMark + Le("caf") + "\xe9\0"s, "caf\xe9", "cafe",
                     LeMark + Le("caf") + "\xe9\0"s, "", ""},
        // Text read as bytes: only the text replaced changes.
        TContentCase{"Utf8WithItsMark",
                     "\xef\xbb\xbf"
                     "caf\xc3\xa9 Table\n",
                     "Table", "Chair",
                     "\xef\xbb\xbf"
                     "caf\xc3\xa9 Chair\n",
                     "\xef\xbb\xbf"
                     "caf\xc3\xa9 Table\n",
                     "1 replacement"},
        TContentCase{"InvalidUtf8InTheSearchText", "caf\xe9 ok", "caf\xe9", "cafe", "cafe ok", "caf\xe9 ok",
                     "1 replacement"},
        TContentCase{"CrOnlyLineEnds", "one\rneedle\rthree\r", "needle", "pin", "one\rpin\rthree\r",
                     "one\rneedle\rthree\r", "1 replacement"},
        TContentCase{"MixedLineEnds", "a\r\nneedle\nb\rc\n\r", "needle", "pin", "a\r\npin\nb\rc\n\r",
                     "a\r\nneedle\nb\rc\n\r", "1 replacement"},
        TContentCase{"SearchAcrossALineBreakOfAnLfFile", "end of\nline", "of\r\nline", "joined", "end joined",
                     "end of\nline", "1 replacement"},
        TContentCase{"LineBreakInTheReplacement", "a-b\r\n", "-", "\r\n", "a\r\nb\r\n", "a-b\r\n", "1 replacement"},
        TContentCase{"BackslashesAsBytes", "C:\\dir\\old\n", "\\old", "\\new", "C:\\dir\\new\n", "C:\\dir\\old\n",
                     "1 replacement"},
        TContentCase{"WithoutTheTextStaysByteForByte", "lf only\nno final end", "needle", "pin",
                     "lf only\nno final end", "", ""},
        TContentCase{"EmptyFileIsNeverWritten", "", "needle", "pin", "", "", ""},
        // Legacy text in the encoding asked for, and kept in it.
        TContentCase{"LegacyTextInTheEncodingAskedFor", "caf\xe9 ok\n", "caf\xc3\xa9", "caf\xc3\xa8", "caf\xe8 ok\n",
                     "caf\xe9 ok\n", "windows-1252, 1 replacement", "--encoding=windows-1252"},
        TContentCase{"ReplacementThatTheEncodingLacks", "caf\xe9 ok\n", "caf\xc3\xa9", "caf\xe2\x9c\x93",
                     "caf\xe9 ok\n", "", "", "--encoding=windows-1252"},
        TContentCase{"Utf8TextIsStillUtf8WithAnEncoding", "caf\xc3\xa9 ok\n", "caf\xc3\xa9", "cafe", "cafe ok\n",
                     "caf\xc3\xa9 ok\n", "1 replacement", "--encoding=windows-1252"}),
    [](const testing::TestParamInfo<TContentCase>& info) { return std::string(info.param.name); });

// A file of a terabyte that is all hole is decided at once, without a byte of
// it read, and the run goes on with the next file.
TEST(SparseContent, TerabyteHoleIsLeftAloneAndTheNextFileIsDone)
{
    TemporaryDirectory dir;
    dir.Write("a.img", "");
    if (::truncate((dir / "a.img").c_str(), off_t{1} << 40) != 0) GTEST_SKIP() << "no sparse file of a terabyte here";
    dir.Write("b.txt", "Table\r\n");
    TBatchOptions options;
    options.timeoutSeconds = 60;
    const TBatchResult result = RunBatch(dir.Path(), "*.*", "Table", "Chair", options);
    EXPECT_TRUE(Ended(result)) << (result.hung ? "hung" : "");
    EXPECT_EQ(result.account, "1 changed, 1 without a match, 0 failed");
    EXPECT_EQ(dir.Read("b.txt"), "Chair\r\n");
    struct stat st;
    ASSERT_EQ(::stat((dir / "a.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t{1} << 40);
    EXPECT_EQ(st.st_blocks, 0);
}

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
    // Its line ends kept: none added at its end, its backup the file as it was.
    const AnsiString rewritten = dir.Read("big.txt");
    ASSERT_EQ(rewritten.size(), 2 * half + 3);
    EXPECT_EQ(rewritten.find_first_not_of('a'), half);
    EXPECT_EQ(rewritten.compare(half, 3, "pin"), 0);
    EXPECT_EQ(rewritten.find_first_not_of('b', half + 3), AnsiString::npos);
    const AnsiString backup = dir.Read("big.txt.BAK");
    ASSERT_EQ(backup.size(), 2 * half + 6);
    EXPECT_EQ(backup.find_first_not_of('a'), half);
    EXPECT_EQ(backup.compare(half, 6, "needle"), 0);
    EXPECT_EQ(backup.find_first_not_of('b', half + 6), AnsiString::npos);
}

} // namespace
