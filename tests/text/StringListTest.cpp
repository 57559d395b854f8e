/*
 * Checks that a line list turns any text into its joined form, in which every line ends with CR
 * LF, and that it avoids copying bytes already in that form. Small tables pin down the rules,
 * while longer and random texts are compared with a plain byte-by-byte version. The ownership
 * tests load bytes held by a shared pointer, drop the test's own reference and watch through a
 * weak one whether the list still holds them. Lists are mostly reused from case to case, so
 * content left from an earlier load would show up as a failure.
 */
#include "text/StringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// What goes into the list, and the joined text expected back.
struct TextCase {
    AnsiString written, read;
};

TEST(TStringList, TextSplitsAtCrLfLoneLfAndLoneCrAndEndsEveryLineWithCrLf)
{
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
        // The list is given its own text, so SetText must not lose its argument while it replaces
        // the content.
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
            // CR LF is one break, so its LF is skipped. LF CR is two: "a\n\rb" becomes
            // "a\r\n\r\nb\r\n".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result += text[i];
        }
    }
    // Only a break can put LF at the end, so any other last byte means an unfinished line. Empty
    // text stays empty, with no line to end.
    if (!result.empty() && result.back() != '\n') result += "\r\n";
    return result;
}

TEST(TStringList, LoneBreakIsFoundWhereverItStands)
{
    // Lines of 7 bytes put the CR LF pairs across every offset of a 16-byte block.
    AnsiString crlfText;
    for (int i = 0; i < 12; ++i) crlfText += "line" + std::to_string(i % 10) + "\r\n";
    TStringList list;
    // The end position is included, to cover insertion after the last break and the text left
    // whole.
    for (std::size_t at = 0; at <= crlfText.size(); ++at) {
        // Between a CR and its LF these do different things: "x" splits the pair into two lone
        // breaks, "\r" leaves a lone CR before a pair, and "\n\r" makes two whole pairs.
        for (const char* inserted : {"\r", "\n", "\n\r", "x"}) {
            AnsiString text = crlfText;
            text.insert(at, inserted);
            list.SetText(text);
            EXPECT_EQ(list.Text(), NormaliseSlowly(text)) << testing::PrintToString(text);
        }
        AnsiString truncated = crlfText.substr(0, at);
        list.SetText(truncated);
        EXPECT_EQ(list.Text(), NormaliseSlowly(truncated)) << testing::PrintToString(truncated);
    }
}

TEST(TStringList, RunsOfBreaksOfEveryKindAcrossBlocksNormaliseAsByteByByte)
{
    // Dense CR, LF and other bytes: pairs, lone breaks and LF CR turns fall
    // on every place of a block and across block ends.
    std::mt19937 random(7);
    TStringList list;
    for (int round = 0; round < 20000; ++round) {
        AnsiString text(std::uniform_int_distribution<std::size_t>(0, 80)(random), 'x');
        for (char& c : text) c = "\r\nx"[random() % 3];
        list.SetText(text);
        // An assertion, so that the first mismatch ends the run instead of thousands being
        // reported. The fixed seed brings the same text back on the next run.
        ASSERT_EQ(list.Text(), NormaliseSlowly(text)) << testing::PrintToString(text);
    }
}

// Bytes held by a shared owner, as a mapped file's are.
struct TOwnedBytes {
    std::shared_ptr<const AnsiString> owner;
    // Tells whether the bytes are still held without holding them itself.
    std::weak_ptr<const AnsiString> watch;
};

TOwnedBytes Owned(const AnsiString& bytes)
{
    auto owner = std::make_shared<const AnsiString>(bytes);
    // The local pointer goes on return, leaving the caller's as the only owner. Once the caller
    // resets it, only a list that kept a copy can hold the bytes.
    return {owner, owner};
}

TEST(TStringList, LoadFromBytesGivesTheLinesAsSetTextDoes)
{
    const TextCase cases[] = {
        {"", ""},
        {"a\r\n", "a\r\n"},
        {"a", "a\r\n"},
        {"a\r", "a\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {"x\r\ny\nz\r", "x\r\ny\r\nz\r\n"},
        {std::string("n\0l\xFF\xC3\r\n", 7), std::string("n\0l\xFF\xC3\r\n", 7)},
        {std::string("n\0l\xFF\xC3\n", 6), std::string("n\0l\xFF\xC3\r\n", 7)},
    };
    TStringList list;
    for (const TextCase& c : cases) {
        TOwnedBytes bytes = Owned(c.written);
        list.LoadFromBytes(*bytes.owner, bytes.owner);
        // Dropped before reading, so the lines must come from bytes the list holds itself.
        bytes.owner.reset();
        // View comes before Text, since making the text may change what View refers to.
        EXPECT_EQ(list.View(), c.read) << testing::PrintToString(c.written);
        EXPECT_EQ(list.Text(), c.read) << testing::PrintToString(c.written);

        AnsiString copied = c.written;
        list.LoadFromBytes(copied, nullptr);
        // Overwrites the source at its old length, so a list still referring to it would show
        // question marks.
        copied.assign(copied.size(), '?');
        EXPECT_EQ(list.View(), c.read) << "without an owner the bytes are copied";
    }
}

TEST(TStringList, JoinedBytesAreReferredToWhileTheListHoldsThem)
{
    const AnsiString joined = "one\r\ntwo\r\n";
    TStringList list;
    TOwnedBytes bytes = Owned(joined);
    // Taken while the test still holds the owner, to compare addresses after it has let go.
    const char* const at = bytes.owner->data();
    list.LoadFromBytes(*bytes.owner, bytes.owner);
    bytes.owner.reset();
    EXPECT_EQ(list.View().data(), at) << "already joined: not copied";
    EXPECT_FALSE(bytes.watch.expired()) << "the list keeps the owner";
    EXPECT_EQ(list.TakeText(), joined);
    EXPECT_TRUE(bytes.watch.expired()) << "an emptied list lets the owner go";
    EXPECT_EQ(list.View(), "");

    // Each change of content lets it go too.
    using Change = void (*)(TStringList&);
    const Change changes[] = {
        [](TStringList& l) { l.Clear(); },
        [](TStringList& l) { l.SetText("x"); },
        [](TStringList& l) { l.SetCrLfText("x"); },
        [](TStringList& l) { l.LoadFromBytes("x\n", nullptr); },
    };
    for (const Change change : changes) {
        bytes = Owned(joined);
        list.LoadFromBytes(*bytes.owner, bytes.owner);
        bytes.owner.reset();
        change(list);
        EXPECT_TRUE(bytes.watch.expired());
        // Makes sure the change did replace the content, not just drop the owner.
        EXPECT_NE(list.View(), joined);
    }

    // Bytes that need rewriting are not kept at all.
    bytes = Owned("one\ntwo");
    list.LoadFromBytes(*bytes.owner, bytes.owner);
    bytes.owner.reset();
    // The joined form is a new text here, so the owner is let go during the load itself.
    EXPECT_TRUE(bytes.watch.expired());
    EXPECT_EQ(list.Text(), joined);
}

TEST(TStringList, TextOfReferredBytesIsTheirCopy)
{
    TStringList list;
    TOwnedBytes bytes = Owned("a\r\n");
    list.LoadFromBytes(*bytes.owner, bytes.owner);
    bytes.owner.reset();
    // Kept as a reference because the last check compares addresses; a copy would have a buffer of
    // its own.
    const AnsiString& text = list.Text();
    EXPECT_EQ(text, "a\r\n");
    EXPECT_EQ(list.View(), "a\r\n");
    EXPECT_EQ(list.View().data(), text.data()) << "View and Text agree once Text was made";
}

TEST(TStringList, SetCrLfTextAddsOnlyAMissingFinalBreak)
{
    // clang-format off
    const TextCase cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\r\n", "a\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
        {std::string("\0\xFF", 2), std::string("\0\xFF\r\n", 4)},
    };
    // clang-format on
    TStringList list;
    // Every case has CR LF breaks only, where SetText must agree; a second list makes that
    // comparison independent.
    TStringList checked;
    for (const TextCase& c : cases) {
        list.SetCrLfText(c.written);
        EXPECT_EQ(list.Text(), c.read) << testing::PrintToString(c.written);
        checked.SetText(c.written);
        EXPECT_EQ(checked.Text(), list.Text()) << "the same as SetText";
    }
}

// A missing final break does not count against a text: "a" passes, though joining would add to it.
// "\r\r\n" fails because its first CR has no LF of its own.
TEST(TStringList, BreaksAreCrLfOnlyWhenEveryBreakIsAPair)
{
    struct Case {
        AnsiString text;
        bool crLf;
    };
    // clang-format off
    const Case cases[] = {
        {"", true},           {"a", true},        {"a\r\nb", true},     {"\r\n\r\n", true},
        {"a\r", false},       {"\n", false},      {"a\n\r", false},     {"\r\r\n", false},
        {"a\r\n\n", false},   {"\r\na\rb", false}, {std::string("\0\r\n", 3), true},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(TStringList::BreaksAreCrLf(c.text), c.crLf) << testing::PrintToString(c.text);
}

TEST(TStringList, TakeTextHandsOverTheJoinedTextAndEmptiesTheList)
{
    TStringList list;
    list.SetText("a\nb");
    EXPECT_EQ(list.TakeText(), "a\r\nb\r\n");
    EXPECT_EQ(list.Text(), "");
}

TEST(TStringList, EveryByteButLineBreaksIsKept)
{
    TStringList list;
    // The length is given because the nul would otherwise end the literal. The 20 bytes become 23:
    // one CR before the lone LF, and a CR LF after "end".
    list.SetText(std::string("head\0er\n\xFF\xFE body\r\nend", 20));
    EXPECT_EQ(list.Text(), std::string("head\0er\r\n\xFF\xFE body\r\nend\r\n", 23));
}

} // namespace
