/*
 * Checks how a TStringList breaks text into lines and joins them again with CR LF, both in memory
 * and through files. Fixed cases spell out the expected text, while a sweep of insertions and cuts
 * compares the list with NormaliseSlowly. One list serves many cases in a row, so each SetText
 * also has to replace what the case before it left.
 */
#include "platform/StringList.h"

#include "support/TemporaryDirectory.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TextCase {
    AnsiString written, read;
};

TEST(TStringList, TextSplitsAtCrLfLoneLfAndLoneCrAndEndsEveryLineWithCrLf)
{
    // Only CR directly followed by LF makes a pair. In LF CR the LF ends "a" and the CR ends an
    // empty line, so two breaks come back. The last case gives its lengths because a plain literal
    // would end at its NUL.
    const TextCase cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"a\n", "a\r\n"},
        {"a\r", "a\r\n"},
        {"\n", "\r\n"},
        {"a\r\n\r\n", "a\r\n\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {"a\r\rb\n\nc", "a\r\n\r\nb\r\n\r\nc\r\n"},
        {"x\r\ny\nz\r", "x\r\ny\r\nz\r\n"},
        {std::string("n\0l\xFF\xC3", 5), std::string("n\0l\xFF\xC3\r\n", 7)},
    };
    TStringList list;
    for (const TextCase& c : cases) {
        list.SetText(c.written);
        EXPECT_EQ(list.Text(), c.read) << testing::PrintToString(c.written);
        list.SetText(list.Text());
        EXPECT_EQ(list.Text(), c.read) << "normalised text is stable";
    }
    list.Clear();
    EXPECT_EQ(list.Text(), "");
}

// Every line break as CR LF, one byte at a time: the yardstick for the
// block-wise check that lets already normalised text through.
AnsiString NormaliseSlowly(const AnsiString& text)
{
    AnsiString result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            result += "\r\n";
            // Stepping over the LF makes the pair count as one break.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result += text[i];
        }
    }
    // A break was written ending in LF, so any other last byte means an unfinished line. Empty
    // text stays empty, as a list without lines gives.
    if (!result.empty() && result.back() != '\n') result += "\r\n";
    return result;
}

TEST(TStringList, LoneBreakIsFoundWhereverItStands)
{
    // Lines of 7 bytes put the CR LF pairs across every offset of a 16-byte block.
    AnsiString crlfText;
    for (int i = 0; i < 12; ++i) crlfText += "line" + std::to_string(i % 10) + "\r\n";
    TStringList list;
    // The end position is included, so insertions also land after the last break. An "x" put
    // between a CR and its LF turns one break into two.
    for (std::size_t at = 0; at <= crlfText.size(); ++at) {
        for (const char* inserted : {"\r", "\n", "\n\r", "x"}) {
            AnsiString text = crlfText;
            text.insert(at, inserted);
            list.SetText(text);
            EXPECT_EQ(list.Text(), NormaliseSlowly(text)) << testing::PrintToString(text);
        }
        // Cutting at 6 leaves "line0" and a lone CR, which must still read back as CR LF.
        AnsiString truncated = crlfText.substr(0, at);
        list.SetText(truncated);
        EXPECT_EQ(list.Text(), NormaliseSlowly(truncated)) << testing::PrintToString(truncated);
    }
}

TEST(TStringList, TakeTextHandsOverTheJoinedTextAndEmptiesTheList)
{
    TStringList list;
    list.SetText("a\nb");
    EXPECT_EQ(list.TakeText(), "a\r\nb\r\n");
    EXPECT_EQ(list.Text(), "");
}

TEST(TStringList, LoadAndSaveKeepEveryByteButLineBreaks)
{
    TemporaryDirectory dir;
    // The 20 bytes become 23: one CR before the lone LF, and CR LF after "end".
    const std::string raw("head\0er\n\xFF\xFE body\r\nend", 20);
    dir.Write("in.bin", raw);
    TStringList list;
    list.LoadFromFile(dir / "in.bin");
    EXPECT_EQ(list.Text(), std::string("head\0er\r\n\xFF\xFE body\r\nend\r\n", 23));
    list.SaveToFile(dir / "out.bin");
    EXPECT_EQ(dir.Read("out.bin"), list.Text());
}

TEST(TStringList, FailedLoadNamesTheFileAndLeavesTheListEmpty)
{
    TemporaryDirectory dir;
    TStringList list;
    // Earlier content lets the last check tell a cleared list from one never filled.
    list.SetText("old");
    try {
        list.LoadFromFile(dir / "missing");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + (dir / "missing") + "\": No such file or directory");
    }
    EXPECT_EQ(list.Text(), "");
}

} // namespace
