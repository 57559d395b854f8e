#include "text/FileMask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

TEST(TFileMask, MatchesLikeTheOriginalPlatform)
{
    const MaskCase cases[] = {
        {"*.htm", "page.htm", true},
        {"*.htm", "PAGE.HTM", true},
        {"*.HTM", "page.htm", true},
        {"*.htm", "page.html", false},
        {"*.htm", "page.htm.BAK", false},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*", "README", true},
        {"a*.*", "abc", true},
        {"a*.*", "bcd", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", "\xC3\xA9.txt", true}, // ? is one character, not one byte
        {"*.htm;*.html", "x.html", true},
        {"*.htm; *.html", "x.html", true},
        {"*.htm;*.html", "x.txt", false},
        {"\xC3\x89T\xC3\x89.*", "\xC3\xA9t\xC3\xA9.doc", true}, // ÉTÉ.* matches été.doc
        {"\xCE\xA9*.txt", "\xCF\x89mega.txt", true},              // Ω* matches ωmega.txt
        {"\xD0\xAF.txt", "\xD1\x8F.TXT", true},                   // Я.txt matches я.TXT
        {"\xF0\x90\x90\x80.txt", "\xF0\x90\x90\xA8.txt", true},   // Deseret, beyond the BMP
        {"\xC3\x9F.txt", "ss.txt", false},                        // ß folds to itself, not to ss
        {"I*", "\xC4\xB1.txt", false},                            // dotless ı is no i
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybz", false},
        {"", "anything", false},
        {"*.bin", "\xFF\xFE.bin", true},
        {"\xFF*", "\xFF\xFE.bin", true},
        {"\xFE*", "\xFF\xFE.bin", false},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(TFileMask(c.mask).Matches(c.name), c.matches) << c.mask << " on " << c.name;
}

// The list sorts by SortKey: it must order any two names as their folded
// characters do, across the lengths of UTF-8 and the bytes that are none.
TEST(SortKey, OrdersNamesAsTheirFoldedCharacters)
{
    const char* const names[] = {
        "", "a", "A", "ab", "a.txt", "B", "z", "Z~", "~",
        "\x7F", "\xC2\x80", "\xC3\x89t\xC3\xA9", "\xC3\xA9", "\xDF\xBF", // U+007F, U+0080, É, é, U+07FF
        "\xE0\xA0\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBF",              // U+0800, U+FFFD, U+FFFF
        "\xF0\x90\x80\x80", "\xF0\x90\x90\x80", "\xF4\x8F\xBF\xBF",    // U+10000, Deseret, U+10FFFF
        "\x80", "\xC3", "\xFE", "\xFF", "\xFF" "a", "a\xFF", "\xC3(",        // bytes that are not UTF-8
    };
    for (const char* a : names)
        for (const char* b : names) {
            const int folded = FoldCase(a).compare(FoldCase(b));
            const int keyed = SortKey(a).compare(SortKey(b));
            EXPECT_EQ(folded < 0, keyed < 0) << '"' << a << "\" against \"" << b << '"';
            EXPECT_EQ(folded == 0, keyed == 0) << '"' << a << "\" against \"" << b << '"';
        }
}

} // namespace
