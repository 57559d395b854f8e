// A rewritten file's line ends, kept or made CR LF, over files with every
// kind of line end, whole and read in pieces of 1 to 8 bytes (so that a
// CR LF is split between pieces somewhere), with backups and without; and
// the kept form against a reference written from its rules alone.
#include "engine/ReplaceInFiles.h"

#include "files/EntryVector.h"
#include "files/SourceFile.h"
#include "reference/LiteralKeptLineEnds.h"
#include "reference/ReplaceInPieces.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace std::string_literals;

namespace {

// The line end that a replacement brings into a file without one.
#if defined(_WIN32)
const AnsiString SystemBreak = "\r\n";
#else
const AnsiString SystemBreak = "\n";
#endif

const AnsiString LeMark = "\xff\xfe";

// UTF-16 LE of ASCII text.
AnsiString Le(std::string_view ascii)
{
    AnsiString bytes;
    for (const char c : ascii) bytes += {c, '\0'};
    return bytes;
}

// Runs over names in dir and returns the errors reported.
std::vector<AnsiString> RunOver(const TemporaryDirectory& dir, std::vector<AnsiString> names, const AnsiString& search,
                                const AnsiString& replace, bool backups, TLineEnds lineEnds)
{
    const TDirectory directory(dir.Path());
    TStringList workingList;
    TReadRules rules;
    rules.lineEnds = lineEnds;
    // Text that is not UTF-8 as bytes, on Windows too (not in its code
    // page): the rules the cases follow know no encoding.
    rules.legacy = nullptr;
    std::vector<AnsiString> errors;
    ReplaceInFiles(
        directory, TEntryVector(std::move(names)), search, replace, backups, workingList,
        [&](const Exception& e) { errors.push_back(e.Message()); }, nullptr, rules);
    return errors;
}

TEST(LineEnds, KeptOrCrLfWholeAndInPiecesWithAndWithoutBackups)
{
    const struct {
        const char* name;
        AnsiString content, search, replace;
        // The file with its line ends kept ("" where it is left as it was;
        // "%" stands for the system's line end), and with CR LF and the
        // backup then (where kept, the backup is the file as it was).
        AnsiString kept, crlf, crlfBackup;
    } cases[] = {
        // clang-format off
        {"lf", "a\nTable\nb\n", "Table", "Chair", "a\nChair\nb\n", "a\r\nChair\r\nb\r\n", "a\r\nTable\r\nb\r\n"},
        {"lone cr", "a\rTable\rb\r", "Table", "Chair", "a\rChair\rb\r", "a\r\nChair\r\nb\r\n", "a\r\nTable\r\nb\r\n"},
        {"no break", "Table", "Table", "Chair", "Chair", "Chair\r\n", "Table\r\n"},
        {"mixed, no final break", "x\r\nTable\ny\rz", "Table", "Chair", "x\r\nChair\ny\rz", "x\r\nChair\r\ny\r\nz\r\n",
         "x\r\nTable\r\ny\r\nz\r\n"},
        {"cr lf split between pieces", "ab\r\ncd\n", "cd", "X", "ab\r\nX\n", "ab\r\nX\r\n", "ab\r\ncd\r\n"},
        {"search across an lf", "one\ntwo\nthree\n", "one\r\ntwo", "uno\r\ndos", "uno\ndos\nthree\n",
         "uno\r\ndos\r\nthree\r\n", "one\r\ntwo\r\nthree\r\n"},
        {"search across a lone cr", "end of\rline\r\n", "of\nline", "joined", "end joined\r\n", "", ""},
        {"replacement brings a break", "one two\n", "two", "2\r\n3", "one 2\n3\n", "one 2\r\n3\r\n", "one two\r\n"},
        {"brought into a file without one", "one two", "two", "2\n3", "one 2%3", "one 2\r\n3\r\n", "one two\r\n"},
        {"brought as the first break, a lone cr", "a Table\rb\n", "Table", "X\nY", "a X\rY\rb\n",
         "a X\r\nY\r\nb\r\n", "a Table\r\nb\r\n"},
        {"break replaced goes with the text", "k\r\nTable\n", "Table\r\n", "", "k\r\n", "k\r\n", "k\r\nTable\r\n"},
        {"search a break", "a\r\nb", "\n", "-", "a-b", "a\r\n-b\r\n-\r\n", "a\r\nb\r\n"},
        {"search ending in the cr of a cr lf", "a\r\nb", "a\r", "x", "xb", "x\r\nb\r\n", "a\r\nb\r\n"},
        {"two breaks", "a\n\nb\n", "\n\n", "", "ab\n", "", ""},
        {"breaks that feed themselves, cap", "x\r\ny\n", "\r\n", "\n\n", "x" + [] {
             AnsiString breaks;
             for (int i = 0; i < 1001; ++i) breaks += "\r\n";
             return breaks;
         }() + "y\n", "x\r\n\r\ny\r\n\r\n", "x\r\ny\r\n"},
        {"cap", "a-a", "a", "ab", "a" + AnsiString(1000, 'b') + "-a", "a" + AnsiString(1000, 'b') + "-a\r\n",
         "a-a\r\n"},
        {"characters beside breaks", "\xc3\xa9\r\n\xe2\x82\xac\n", "\n\xe2\x82\xac", "x", "\xc3\xa9x\n",
         "\xc3\xa9\r\nx\r\n", "\xc3\xa9\r\n\xe2\x82\xac\r\n"},
        {"utf-16 with lf", LeMark + Le("a Table\nb"), "Table", "Chair", LeMark + Le("a Chair\nb"),
         LeMark + Le("a Chair\r\nb\r\n"), LeMark + Le("a Table\r\nb\r\n")},
        {"utf-16, search across a break", LeMark + Le("one\r\ntwo\n"), "one\ntwo", "1\r\n2", LeMark + Le("1\r\n2\n"),
         "", ""},
        {"without the text", "a\rb\n", "zz", "y", "", "", ""},
        // clang-format on
    };
    for (const std::size_t size : {1, 2, 3, 4, 5, 6, 7, 8, 4096}) {
        const TScopedOverride<std::size_t> pieces(SourcePieceSize, size);
        for (const TLineEnds lineEnds : {TLineEnds::Keep, TLineEnds::CrLf}) {
            for (const bool backups : {true, false}) {
                for (const auto& c : cases) {
                    const bool kept = lineEnds == TLineEnds::Keep;
                    SCOPED_TRACE(std::string(c.name) + (kept ? ", kept" : ", crlf") + (backups ? ", backups" : "") +
                                 ", pieces of " + std::to_string(size));
                    AnsiString expected = kept ? c.kept : c.crlf;
                    if (const std::size_t at = expected.find('%'); at != AnsiString::npos)
                        expected.replace(at, 1, SystemBreak);
                    TemporaryDirectory dir;
                    // A first file, so that the case's file may be read ahead.
                    dir.Write("0.txt", "first\n");
                    dir.Write("file.txt", c.content);
                    EXPECT_EQ(RunOver(dir, {"0.txt", "file.txt"}, c.search, c.replace, backups, lineEnds),
                              std::vector<AnsiString>{});
                    EXPECT_TRUE(dir.Read("file.txt") == (expected.empty() ? c.content : expected))
                        << testing::PrintToString(dir.Read("file.txt"));
                    EXPECT_EQ(dir.Exists("file.txt.BAK"), backups && !expected.empty());
                    if (backups && !expected.empty()) {
                        EXPECT_EQ(dir.Read("file.txt.BAK"), kept ? c.content : c.crlfBackup);
                    }
                }
            }
        }
    }
}

// Random texts with random line ends, and search texts and replacements
// with breaks of every kind among their letters.
struct TRandomCase {
    AnsiString text, search, replace;
};

TRandomCase RandomCase(std::mt19937& random)
{
    static const AnsiString parts[] = {"a", "b", "\r\n", "\n", "\r", "\xC3\xA9", "\xA9"};
    auto draw = [&](int most) {
        AnsiString s;
        for (int i = std::uniform_int_distribution<int>(0, most)(random); i > 0; --i)
            s += parts[std::uniform_int_distribution<std::size_t>(0, std::size(parts) - 1)(random)];
        return s;
    };
    TRandomCase c;
    c.text = draw(16);
    c.search = draw(3);
    c.replace = draw(4);
    return c;
}

TEST(LineEnds, KeptInPiecesIsWhatTheRulesGive)
{
    std::mt19937 random(32);
    for (int round = 0; round < 100000; ++round) {
        const TRandomCase c = RandomCase(random);
        const AnsiString expected = LiteralKeptReplace(c.text, c.search, c.replace, SystemBreak);
        for (const std::size_t size : {1, 2, 3, 64}) {
            const AnsiString actual = KeptInPieces(c.text, c.search, c.replace, size);
            if (actual != expected) {
                ADD_FAILURE() << "text " << testing::PrintToString(c.text) << " search "
                              << testing::PrintToString(c.search) << " replace " << testing::PrintToString(c.replace)
                              << " in pieces of " << size << ": got " << testing::PrintToString(actual) << ", expected "
                              << testing::PrintToString(expected);
                return;
            }
        }
    }
}

// Long texts, where what the passes have given is dropped and the kinds held
// move up as they go: occurrences across breaks far apart, and one that
// feeds itself to the cap.
TEST(LineEnds, KeptLongTextsInPiecesAreWhatTheRulesGive)
{
    std::mt19937 random(34);
    static const char* const breaks[] = {"\r\n", "\n", "\r"};
    AnsiString text;
    for (int line = 0; line < 30000; ++line) {
        text += line % 3000 == 7 ? "end of" : "line " + std::to_string(line);
        text += breaks[random() % 3];
        if (line % 3000 == 7) text += "it\n";
    }
    const struct {
        AnsiString search, replace;
    } jobs[] = {
        {"end of\nit", "done\r\nwith it"},
        {"\nit\n", "\r"},
        {"of\r\n", "of\nof\n"},
    };
    for (const auto& job : jobs) {
        const AnsiString expected = LiteralKeptReplace(text, job.search, job.replace, SystemBreak);
        for (const std::size_t size : {1000, 4096, 1 << 20})
            EXPECT_TRUE(KeptInPieces(text, job.search, job.replace, size) == expected)
                << testing::PrintToString(job.search) << " in pieces of " << size;
    }
}

// The same through whole runs: many files a run, so that the read-ahead, the
// first look and the second read all meet the random cases.
TEST(LineEnds, KeptRunsAreWhatTheRulesGive)
{
    std::mt19937 random(33);
    for (int round = 0; round < 60; ++round) {
        const TScopedOverride<std::size_t> pieces(SourcePieceSize, 1 + round % 5);
        TRandomCase job = RandomCase(random);
        if (job.search.empty()) job.search = "a\n";
        TemporaryDirectory dir;
        std::vector<AnsiString> names, texts;
        for (int i = 0; i < 40; ++i) {
            names.push_back(std::to_string(i) + ".txt");
            texts.push_back(RandomCase(random).text + job.search + RandomCase(random).text);
            dir.Write(names.back(), texts.back());
        }
        ASSERT_EQ(RunOver(dir, names, job.search, job.replace, true, TLineEnds::Keep), std::vector<AnsiString>{});
        for (std::size_t i = 0; i < names.size(); ++i) {
            const AnsiString expected = LiteralKeptReplace(texts[i], job.search, job.replace, SystemBreak);
            ASSERT_EQ(dir.Read(names[i]), expected)
                << "text " << testing::PrintToString(texts[i]) << " search " << testing::PrintToString(job.search)
                << " replace " << testing::PrintToString(job.replace);
            ASSERT_EQ(dir.Read(names[i] + ".BAK"), texts[i]);
        }
    }
}

} // namespace
