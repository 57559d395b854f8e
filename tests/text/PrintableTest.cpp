/*
 * Checks two ways of making arbitrary bytes fit to show: as text with the risky bytes written as
 * \x and two hex digits, and as code points with a replacement character for each invalid byte.
 * Both work from tables of bytes and expected results. The second test also uses the escaping to
 * print its own failures.
 */
#include "text/Printable.h"

#include <gtest/gtest.h>

namespace {

struct TEscapeCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    AnsiString text;
    AnsiString shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it, failures would print the raw struct.
void PrintTo(const TEscapeCase& c, std::ostream* out) { *out << c.name; }

class EscapeUnprintableTest : public testing::TestWithParam<TEscapeCase> {};

TEST_P(EscapeUnprintableTest, ShowsWhatATerminalWouldActOnAsBytes)
{
    EXPECT_EQ(EscapeUnprintable(GetParam().text), GetParam().shown);
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeUnprintableTest,
    testing::Values(
        TEscapeCase{"PlainAsciiStays", "page 1.htm", "page 1.htm"},
        TEscapeCase{"Utf8Stays", "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5 \xf0\x9f\x98\x80", "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        TEscapeCase{"ControlsAndDel", "a\x1b[2Jb\x07\tc\x7f", "a\\x1b[2Jb\\x07\\x09c\\x7f"},
#if defined(_WIN32)
        TEscapeCase{"PathSeparatorsStay", "C:\\work\\nosuch", "C:\\work\\nosuch"},
        TEscapeCase{"EscapeAfterASeparator", "C:\\work\\a\x1b", "C:\\work\\a\\x1b"},
#else
        TEscapeCase{"BackslashIsDoubled", "a\\x1b", "a\\\\x1b"},
#endif
        TEscapeCase{"C1ControlInUtf8", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
        TEscapeCase{"BidiOverride", "txt.\xe2\x80\xae" "exe", "txt.\\xe2\\x80\\xaeexe"},
        TEscapeCase{"InvalidBytes", "latin1 \xe9t\xe9 \xff", "latin1 \\xe9t\\xe9 \\xff"},
        TEscapeCase{"OverlongAndSurrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        TEscapeCase{"TruncatedSequenceAtTheEnd", "ab\xe6\x97", "ab\\xe6\\x97"},
        TEscapeCase{"NulByte", AnsiString("a\0b", 3), "a\\x00b"}),
    [](const testing::TestParamInfo<TEscapeCase>& info) { return std::string(info.param.name); });
// clang-format on

// The characters the window shows for a name: each byte outside valid UTF-8
// is one replacement character, so no two names that differ look alike by
// losing bytes silently.
TEST(ShownCharacters, DecodesValidUtf8AndShowsEachOtherByteAsAReplacementCharacter)
{
    // Replacement is per byte, not per sequence: the three bytes of an encoded surrogate give
    // three U+FFFD, and a sequence cut after two bytes gives two.
    const struct {
        AnsiString bytes;
        std::u32string shown;
    } cases[] = {
        {"", U""},
        {"page 1.htm", U"page 1.htm"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", U"\u00e9t\u00e9 \u20ac \U0001F600"},
        {"caf\xe9.txt", U"caf\uFFFD.txt"},
        {"\xc0\xaf", U"\uFFFD\uFFFD"},
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"ab\xe6\x97", U"ab\uFFFD\uFFFD"},
        {AnsiString("a\0b\x1b", 4), std::u32string(U"a\0b\x1b", 4)},
    };
    // Escaped in the message, because the cases hold control and invalid bytes.
    for (const auto& c : cases) EXPECT_EQ(ShownCharacters(c.bytes), c.shown) << EscapeUnprintable(c.bytes);
}

} // namespace
