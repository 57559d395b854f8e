/*
 * Compares FindBytesPortable and FindBytes with std::search on chosen texts, and the portable one
 * also on random texts. Results are turned into offsets, with npos for none, so a wrong place and
 * a wrong miss both show as unequal numbers. The random part first uses short texts, then texts
 * behind a long run of one letter.
 */
#include "text/ByteSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// The offset FindBytesPortable gives, or npos.
std::size_t Found(const std::string& hay, const std::string& needle)
{
    const char* hit = FindBytesPortable(hay.data(), hay.size(), needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(hit - hay.data()) : std::string::npos;
}

std::size_t Expected(const std::string& hay, const std::string& needle)
{
    const auto at = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    // std::search returns the end when nothing is found, but also for an empty needle in an empty
    // text. Testing the needle tells them apart, so an empty needle gives 0.
    return at == hay.end() && !needle.empty() ? std::string::npos : static_cast<std::size_t>(at - hay.begin());
}

struct SearchCase {
    const char* name;
    std::string hay, needle;
};

TEST(FindBytes, FindsTheFirstOccurrenceAsASimpleSearchDoes)
{
    // In runs of one letter almost every position starts like the needle, which puts the repeated
    // partial matches to the test.
    const std::string a4k(4096, 'a');
    const std::string a100k(100000, 'a');
    // clang-format off
    const SearchCase cases[] = {
        {"empty needle", "abc", ""},
        {"empty both", "", ""},
        {"needle longer than the text", "ab", "abc"},
        {"one byte", "xxxyx", "y"},
        {"one byte absent", "xxxx", "y"},
        {"two bytes at the end", "xxxxab", "ab"},
        {"at the start", "abcxxxx", "abc"},
        {"the whole text", "abcdef", "abcdef"},
        {"across a block of 16", std::string(15, 'x') + "needle" + std::string(20, 'x'), "needle"},
        {"ends at the last byte", std::string(40, 'x') + "needle", "needle"},
        {"first and last bytes fit, middle not", std::string(40, 'x') + "nXXXXe" + "needle", "needle"},
        {"NUL and high bytes", std::string("a\0\xFF\xFE\0b", 6), std::string("\xFF\xFE\0", 3)},
        {"periodic needle", "abababababc", "ababc"},
        {"periodic needle absent", "ababababab", "ababc"},
        {"every position a candidate", a4k + "b", std::string(300, 'a') + "b"},
        {"every position a candidate, absent", a100k, std::string(300, 'a') + "b"},
        {"candidates fail late", a100k, "a" + std::string(500, 'a') + "ba"},
        {"found after the hand-over", a100k + "ab" + std::string(600, 'a') + "b", "ab" + std::string(600, 'a') + "b"},
        {"a long needle that is not periodic", a100k + "zyx" + a4k, "azyx" + std::string(100, 'a')},
    };
    // clang-format on
    for (const SearchCase& c : cases) {
        // Where only the middle differs, "nXXXXe" at offset 40 agrees with the needle in its first
        // and last bytes, so the right answer is 46.
        EXPECT_EQ(Found(c.hay, c.needle), Expected(c.hay, c.needle)) << c.name;
        // Held to the same expected offset, so the two searches must also agree with each other.
        const char* library = FindBytes(c.hay.data(), c.hay.size(), c.needle.data(), c.needle.size());
        EXPECT_EQ(library ? static_cast<std::size_t>(library - c.hay.data()) : std::string::npos,
                  Expected(c.hay, c.needle))
            << c.name;
    }
}

// Small alphabets give many partial matches, periodic needles and every
// critical factorisation the Two-Way search can meet.
TEST(FindBytes, AgreesWithASimpleSearchOnRandomTextsOfSmallAlphabets)
{
    // The fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        const int letters = 1 + round % 3;
        auto text = [&](std::size_t length) {
            std::string s(length, 'a');
            for (char& c : s) c = static_cast<char>('a' + random() % letters);
            return s;
        };
        const std::string hay = text(random() % 200);
        // Every fourth round cuts the needle out of the text, so that a match is certain. The size
        // test keeps both divisors above 0. With 10 bytes the start is at most 4 and the length at
        // most 5, which stays inside. Other rounds draw 1 to 12 letters, which may or may not
        // occur.
        const std::string needle = round % 4 == 0 && hay.size() > 2
                                       ? hay.substr(random() % (hay.size() / 2), 1 + random() % (hay.size() / 2))
                                       : text(1 + random() % 12);
        ASSERT_EQ(Found(hay, needle), Expected(hay, needle)) << needle << " in " << hay;
    }
    // A long run of candidates first makes the search hand the rest of the
    // text to its Two-Way part, which then meets the random texts.
    const std::string candidates(8192, 'a');
    for (int round = 0; round < 3000; ++round) {
        const int letters = 2 + round % 2;
        auto text = [&](std::size_t length) {
            std::string s(length, 'a');
            for (char& c : s) c = static_cast<char>('a' + random() % letters);
            return s;
        };
        // The needle has 7 to 36 bytes, and its last byte but one is "b". The leading run holds no
        // "b", so a match has to reach into the random text behind it, at offset 8192 or later.
        const std::string needle = "a" + text(4 + random() % 30) + "ba";
        const std::string hay = candidates + text(random() % 400);
        ASSERT_EQ(Found(hay, needle), Expected(hay, needle)) << needle;
    }
}

} // namespace
