#include "text/SysUtils.h"

#include <gtest/gtest.h>

namespace {

struct PosCase {
    AnsiString substr, s;
    std::size_t expected;
};

TEST(AnsiPos, FindsTheLeftmostWholeCharacterMatch)
{
    const PosCase cases[] = {
        {"b", "abcb", 2},
        {"", "abc", 0},
        {"a", "", 0},
        {"abc", "ab", 0},
        {"B", "abc", 0},
        {"\r\n", "a\r\nb", 2},
        {"\xA9", "\xC3\xA9", 0},         // the trail byte of é
        {"\xA9", "\xC3\xA9\xA9", 3},     // a stray byte after é
        {"\x82\xAC", "\xE2\x82\xAC", 0}, // inside €
        {"\xAC", "\xE2\x82\xAC\xAC", 4},
        {"\xA9", "\xA9", 1}, // a lone trail byte is a character of its own
        {std::string("\0b", 2), std::string("a\0b", 3), 2},
    };
    for (const PosCase& c : cases) EXPECT_EQ(AnsiPos(c.substr, c.s), c.expected) << c.substr << " in " << c.s;
}

TEST(StringReplace, ReplacesOnlyTheFirstOccurrenceCaseSensitively)
{
    EXPECT_EQ(StringReplace("a-a-A", "a", "bb", TReplaceFlags{}), "bb-a-A");
    EXPECT_EQ(StringReplace("abc", "x", "y", TReplaceFlags{}), "abc");
    EXPECT_EQ(StringReplace("abc", "", "y", TReplaceFlags{}), "abc");
    EXPECT_EQ(StringReplace("abc", "abc", "", TReplaceFlags{}), "");
}

TEST(ReserveForFill, KeepsTheTextAndMakesRoomAboveAndBelowTheLargeSize)
{
    // The advice for large buffers covers only the room past the text, so
    // bytes already there stay, whatever the system does with the advice.
    for (const std::size_t capacity : {std::size_t{100}, std::size_t{32} << 20}) {
        AnsiString text(std::string("kept\0\xFF", 6));
        ReserveForFill(text, capacity);
        EXPECT_GE(text.capacity(), capacity);
        EXPECT_EQ(text, std::string("kept\0\xFF", 6));
        text.append(capacity - text.size(), 'x');
        EXPECT_EQ(text.compare(0, 6, std::string("kept\0\xFF", 6)), 0);
        EXPECT_EQ(text.back(), 'x');
    }
}

} // namespace
