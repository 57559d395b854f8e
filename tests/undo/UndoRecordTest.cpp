#include "undo/UndoRecord.h"

#include "text/Exception.h"

#include <gtest/gtest.h>

namespace {

const AnsiString Header = "swapster-undo 2\ndirectory 1 2 /work/site\ntime 5\nsearch old\nreplace new\n";

AnsiString Entry(const AnsiString& name)
{
    TUndoEntry entry;
    entry.name = name;
    entry.kept = "0";
    entry.size = 3;
    entry.digest = "ab";
    entry.originalDigest = "cd";
    return TUndoRecord::Line(entry);
}

struct TParseCase {
    const char* name;
    AnsiString text;
    std::size_t entries;
    std::size_t damaged;
    bool whole;
};

// A record is read line by line: a line that is none of a record's (a write
// cut short and run into by the next) is skipped and counted, and what
// follows it is still read; a last line without its break was cut by a kill
// and told nothing.
TEST(UndoRecord, DamagedLinesAreSkippedAndCountedAndTheRestIsRead)
{
    // clang-format off
    const TParseCase cases[] = {
        {"whole",                        Header + Entry("a") + Entry("b") + "end\n",                            2, 0, true},
        {"a line run into by the next",  Header + Entry("a").substr(0, 20) + Entry("b") + Entry("c") + "end\n", 1, 1, true},
        {"cut by a kill at its end",     Header + Entry("a") + Entry("b").substr(0, 30),                        1, 0, false},
        {"stopped",                      Header + Entry("a") + "end stopped\n",                                 1, 0, false},
        {"a save that failed",           Header + Entry("a") + Entry("b") + "dropped b\nend\n",                 2, 0, true},
    };
    // clang-format on
    for (const TParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TUndoRecord record = TUndoRecord::Parse(c.text, "r1");
        EXPECT_EQ(record.entries.size(), c.entries);
        EXPECT_EQ(record.damaged, c.damaged);
        EXPECT_EQ(record.whole, c.whole);
    }
    EXPECT_EQ(TUndoRecord::Parse(Header + Entry("a") + Entry("b") + "dropped b\n", "r1").Files(), 1u);
    EXPECT_THROW(TUndoRecord::Parse(Header.substr(0, 40), "r1"), Exception);
}

// What an older record (without the originals' digests) holds is read too.
TEST(UndoRecord, AnOlderRecordIsRead)
{
    const AnsiString older = "swapster-undo 1\ndirectory 1 2 /w\ntime 5\nsearch a\nreplace b\n"
                             "file replaced 0 3 linked 1 3 1 4 ab 0644 name x%20y\nend\n";
    const TUndoRecord record = TUndoRecord::Parse(older, "old");
    ASSERT_EQ(record.entries.size(), 1u);
    EXPECT_EQ(record.entries[0].name, "x y");
    EXPECT_EQ(record.entries[0].digest, "ab");
    EXPECT_EQ(record.entries[0].originalDigest, "");
    EXPECT_TRUE(record.whole);
}

} // namespace
