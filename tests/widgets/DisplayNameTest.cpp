/*
 * Checks how a name's raw bytes, read as UTF-8, become the text shown for it.
 */
#include "widgets/DisplayName.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayName, DecodesTheBytesAndShowsOneThatDoesNotDecodeAsAReplacementCharacter)
{
    // E9 begins a longer UTF-8 sequence that ".txt" does not continue, so that byte alone becomes
    // U+FFFD. The explicit length 3 keeps the zero byte inside the name.
    const struct {
        AnsiString bytes;
        QString shown;
    } cases[] = {
        {"", QString()},
        {"plain.htm", QStringLiteral("plain.htm")},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", QString::fromUtf16(u"\u00E9t\u00E9 \u20AC")},
        {"caf\xE9.txt", QString::fromUtf16(u"caf\uFFFD.txt")},
        {AnsiString("a\0b", 3), QString::fromUtf16(u"a\u0000b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayName(c.bytes), c.shown) << c.bytes;
}

} // namespace
