/*
 * Checks the repeated replacement, in which each pass replaces the leftmost occurrence and the
 * next pass looks at the changed text, up to 1000 passes. Hand-written examples first hold both
 * ReplaceRepeated and LiteralReplaceRepeated to the same results; the random tests then take the
 * literal form as the measure for inputs nobody worked out by hand. The forms that return an
 * optional, hand out pieces or read the text in pieces must give those same bytes and, where they
 * count, the same counts. The last tests tie KeepsLineBreaks, which sees only the two patterns, to
 * what the replacement does to CR LF texts.
 */
#include "engine/ReplaceRepeated.h"

#include "reference/LiteralReplaceRepeated.h"
#include "reference/ReplaceInPieces.h"
#include "text/StringList.h"
#include "text/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

AnsiString Repeat(const AnsiString& piece, std::size_t times)
{
    AnsiString result;
    for (std::size_t i = 0; i < times; ++i) result += piece;
    return result;
}

// The name becomes part of the test's name, so it must be unique among the examples and hold only
// letters, digits and underscores. The strings are filled by position: text, search text,
// replacement, result.
struct Case {
    const char* name;
    AnsiString text, oldPattern, newPattern, expected;
};

class ReplaceRepeatedExamples : public testing::TestWithParam<Case> {};

TEST_P(ReplaceRepeatedExamples, GivesTheResultOfThePassAlgorithm)
{
    const Case& c = GetParam();
    EXPECT_EQ(ReplaceRepeated(c.text, c.oldPattern, c.newPattern), c.expected);
    // The reference is held to the same hand-written result, because the random tests below have
    // nothing else to compare with.
    EXPECT_EQ(LiteralReplaceRepeated(c.text, c.oldPattern, c.newPattern), c.expected);
}

// Exactly as many occurrences of "x" as there are passes: all are replaced, and one more "x" at
// the end is what the cap leaves over.
const AnsiString thousandSeparate = Repeat("x-", 1000);
const AnsiString thousandReplaced = Repeat("y-", 1000);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Examples, ReplaceRepeatedExamples,
    testing::Values(
        Case{"SelfFeedingHitsTheCap", "a-a", "a", "ab", "a" + AnsiString(1000, 'b') + "-a"},
        Case{"CompletedOccurrenceIsReplacedToo", "aab", "ab", "b", "b"},
        Case{"OverlapTakesTheLeftmost", "aaa", "aa", "b", "ba"},
        Case{"EmptyReplacementDeletes", "aabb", "ab", "", ""},
        Case{"CaseMatters", "table TABLE Table", "Table", "X", "table TABLE X"},
        Case{"BreakInPatternMatchesOnlyAtBreaks", "ab\r\nab", "ab\r\n", "-", "-ab"},
        Case{"AbsentPatternLeavesText", "hello", "xyz", "q", "hello"},
        Case{"EmptyPatternLeavesText", "hello", "", "q", "hello"},
        Case{"EmptyTextStaysEmpty", "", "a", "b", ""},
        Case{"ThousandSeparateAllReplaced", thousandSeparate, "x", "y", thousandReplaced},
        Case{"ThousandAndFirstStays", thousandSeparate + "x", "x", "y", thousandReplaced + "x"},
        Case{"ReplacementAtTheSeamMatchesAgain", "aXbb", "Xb", "aX", "aaaX"},
        Case{"MultiLinePatternAcrossLines", "one\r\ntwo\r\n", "one\r\ntwo", "1-2", "1-2\r\n"},
        Case{"NoMatchInsideMultiByteCharacter", "\xC3\xA9\xA9", "\xA9", "!", "\xC3\xA9!"},
        Case{"LoneTrailByteMatches", "a\xA9", "\xA9", "!", "a!"},
        Case{"Utf8PatternMatchesWholeCharacters", "caf\xC3\xA9 caf\xC3\xA9", "\xC3\xA9", "e", "cafe cafe"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ReplaceRepeated, CapStopsAfterExactlyThousandPasses)
{
    // "a" -> "aa" adds one letter per pass, whatever else the text holds.
    const AnsiString result = ReplaceRepeated("xay", "a", "aa");
    // One letter at the start and one more from each of 1000 passes make 1001; a pass too many or
    // too few changes the length.
    EXPECT_EQ(result, "x" + AnsiString(1001, 'a') + "y");
}

// Random small texts over a tiny alphabet make seams, overlaps, self-feeding
// and completed occurrences common, so every branch meets the literal form.
void CompareOnRandomInputs(const std::vector<AnsiString>& alphabet, unsigned seed, int rounds)
{
    // A fixed seed repeats the same inputs on every run with the same standard library; the
    // distributions may draw differently in another one.
    std::mt19937 random(seed);
    auto draw = [&](int maxPieces) {
        AnsiString s;
        // Both bounds are included, so empty texts, empty search texts and empty replacements are
        // drawn too. The count is of pieces, not bytes: a piece may be up to three bytes long.
        const int pieces = std::uniform_int_distribution<int>(0, maxPieces)(random);
        for (int i = 0; i < pieces; ++i)
            s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return s;
    };
    for (int round = 0; round < rounds; ++round) {
        const AnsiString text = draw(14);
        const AnsiString oldPattern = draw(4);
        const AnsiString newPattern = draw(5);
        const AnsiString expected = LiteralReplaceRepeated(text, oldPattern, newPattern);
        // Whole, and in pieces of one to three bytes, with and without the
        // first occurrence known beforehand.
        for (std::size_t size = 0; size <= 3; ++size) {
            // Size 0 stands for the call on the whole text. Sizes 1 and 3 pass true as the last
            // argument and size 2 passes false, so both ways are met in each round.
            const AnsiString actual = size == 0 ? ReplaceRepeated(text, oldPattern, newPattern)
                                                : ReplaceInPieces(text, oldPattern, newPattern, size, size != 2);
            if (actual != expected) {
                ADD_FAILURE() << "text \"" << text << "\" old \"" << oldPattern << "\" new \"" << newPattern
                              << "\" in pieces of " << size << ": got \"" << actual << "\", expected \"" << expected
                              << "\"";
                // The first difference ends the comparison, so a broken algorithm gives one
                // readable report instead of one for nearly every round.
                return;
            }
        }
    }
}

TEST(ReplaceRepeatedDifferential, TwoLetters) { CompareOnRandomInputs({"a", "b"}, 1, 150000); }

TEST(ReplaceRepeatedDifferential, ThreeLetters) { CompareOnRandomInputs({"a", "b", "c"}, 2, 150000); }

// A lone "\xC3" drawn just before a lone "\xA9" gives the same bytes as the whole character, so
// whether "\xA9" may match depends on its neighbour in the text and not on how it was drawn.
TEST(ReplaceRepeatedDifferential, MultiByteCharactersAndStrayBytes)
{
    // Whole UTF-8 characters, their lone pieces and line breaks.
    CompareOnRandomInputs({"a", "\xC3\xA9", "\xA9", "\xC3", "\xE2\x82\xAC", "\x82", "\r\n"}, 3, 100000);
}

TEST(ReplaceRepeatedDifferential, LongTextsWithSeams)
{
    std::mt19937 random(4);
    // The remainders by 2 and 3 give six pairs of patterns, each used in 50 rounds. Round 0 turns
    // "ab" into "b", which takes away one "a" per pass; with about 1500 of them in the text, the
    // cap usually ends it. Round 4 turns "ab" into "bab", which feeds itself.
    for (int round = 0; round < 300; ++round) {
        AnsiString text;
        for (int i = 0; i < 3000; ++i) text += "ab"[random() % 2];
        const AnsiString oldPattern = round % 2 ? "aba" : "ab";
        const AnsiString newPattern = round % 3 == 0 ? "b" : round % 3 == 1 ? "bab" : "";
        ASSERT_EQ(ReplaceRepeated(text, oldPattern, newPattern), LiteralReplaceRepeated(text, oldPattern, newPattern))
            << "round " << round;
    }
}

TEST(ReplaceRepeatedIfFound, IsNothingWithoutAnOccurrenceAndTheResultWithOne)
{
    std::mt19937 random(5);
    const std::vector<AnsiString> alphabet = {"a", "b", "\xC3\xA9", "\xA9", "\r\n"};
    auto draw = [&](int maxPieces) {
        AnsiString s;
        for (int i = std::uniform_int_distribution<int>(0, maxPieces)(random); i > 0; --i)
            s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 50000; ++round) {
        const AnsiString text = draw(10), oldPattern = draw(3), newPattern = draw(4);
        const std::optional<AnsiString> result = ReplaceRepeatedIfFound(text, oldPattern, newPattern);
        // Having a result means that an occurrence was found, not that the text changed: "a"
        // replaced by "a" must still give a value.
        ASSERT_EQ(result.has_value(), AnsiPos(oldPattern, text) > 0)
            << "text \"" << text << "\" old \"" << oldPattern << "\"";
        if (result) {
            ASSERT_EQ(*result, LiteralReplaceRepeated(text, oldPattern, newPattern))
                << "text \"" << text << "\" old \"" << oldPattern << "\" new \"" << newPattern << "\"";
        }
    }
}

TEST(ReplaceRepeatedInto, PiecesGivenWhileBuildingAreTheResult)
{
    // Over a thousand occurrences, cascades that reach back and self-feeding
    // replacements: what was given must be the result's bytes.
    struct Case {
        AnsiString oldPattern, newPattern;
    };
    // The last search text is written as two literals because "\xA9a" would be read as a single
    // hex escape. Its replacement can join a following "\xA9" into one character: "\xA9a\xA9a"
    // becomes "\xC3\xA9a", where the second occurrence no longer matches.
    const Case cases[] = {{"ab", "b"},
                          {"aba", "bab"},
                          {"ab", ""},
                          {"a", "ab"},
                          {"ba", "aab"},
                          {"abab", "ab"},
                          {"\xA9"
                           "a",
                           "\xC3"}};
    std::mt19937 random(8);
    for (int round = 0; round < 40; ++round) {
        AnsiString text;
        // Odd rounds draw from all four bytes, even rounds from "a" and "b" alone.
        for (int i = 0; i < 4000; ++i) text += "ab\xC3\xA9"[random() % (round % 2 ? 4 : 2)];
        for (const Case& c : cases) {
            AnsiString given;
            TReplaceCount count;
            const bool found = ReplaceRepeatedInto(
                text, c.oldPattern, c.newPattern,
                [&](std::string_view piece) {
                    // The receiver may count on each piece having at least one byte.
                    EXPECT_FALSE(piece.empty());
                    given.append(piece);
                },
                &count);
            const AnsiString expected = LiteralReplaceRepeated(text, c.oldPattern, c.newPattern);
            ASSERT_EQ(found, AnsiPos(c.oldPattern, text) > 0);
            // Without an occurrence nothing was given, so there is no result to compare. This is
            // the case for "\xA9a" in every even round.
            if (!found) continue;
            ASSERT_EQ(given, expected) << c.oldPattern << " -> " << c.newPattern << ", round " << round;
            TReplaceCount whole;
            ASSERT_EQ(ReplaceRepeatedIfFound(text, c.oldPattern, c.newPattern, &whole), expected);
            EXPECT_EQ(count.made, whole.made);
            EXPECT_EQ(count.capReached, whole.capReached);
            // The same from pieces of a file read in small pieces.
            for (const std::size_t size : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
                // A text of 4000 bytes comes in 572, 63 or 4 pieces, so occurrences are also cut
                // by the ends of pieces.
                TReplaceCount streamed;
                ASSERT_EQ(ReplaceInPieces(text, c.oldPattern, c.newPattern, size, true, &streamed), expected)
                    << c.oldPattern << " -> " << c.newPattern << ", round " << round << ", pieces of " << size;
                EXPECT_EQ(streamed.made, whole.made);
                EXPECT_EQ(streamed.capReached, whole.capReached);
            }
        }
    }
    // Nothing is given where nothing is found.
    bool called = false;
    EXPECT_FALSE(ReplaceRepeatedInto("abc", "x", "y", [&](std::string_view) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(ReplaceRepeatedInto, CascadesThatReachFarBackAreGivenWhole)
{
    // A long search text whose replacements feed on what stands before
    // them: what is held while later passes may still change it reaches
    // hundreds of KiB, and is let go in stretches.
    const AnsiString oldPattern = AnsiString(150, 'a') + "b";
    // With "b", each pass eats 150 letters and leaves a "b" that matches again: the first block
    // takes 400 passes, the second 452, and the cap falls in the third. With 40 letters kept, each
    // pass shortens the run by 110 and the cap falls in the second block. "cab" stops the cascade
    // at once, so each of the 12 blocks is replaced just once.
    for (const AnsiString& newPattern : {AnsiString("b"), AnsiString(40, 'a') + "b", AnsiString("cab")}) {
        AnsiString text;
        for (int block = 0; block < 12; ++block) text += AnsiString(60000 + 7919 * block, 'a') + "b" + "xyz";
        AnsiString given;
        TReplaceCount count;
        ASSERT_TRUE(ReplaceRepeatedInto(
            text, oldPattern, newPattern, [&](std::string_view piece) { given.append(piece); }, &count));
        TReplaceCount whole;
        const std::optional<AnsiString> expected = ReplaceRepeatedIfFound(text, oldPattern, newPattern, &whole);
        ASSERT_TRUE(expected.has_value());
        // Compared inside EXPECT_TRUE so that a failure does not print strings of up to a
        // megabyte.
        EXPECT_TRUE(given == *expected) << "replacement of " << newPattern.size() << " bytes";
        EXPECT_EQ(count.made, whole.made);
        EXPECT_EQ(count.capReached, whole.capReached);
        EXPECT_TRUE(ReplaceInPieces(text, oldPattern, newPattern, 4093) == *expected)
            << "in pieces, replacement of " << newPattern.size() << " bytes";
    }
}

TEST(ReplaceRepeatedInto, GivesWhatTheTextHoldsUnchangedAsViewsOfIt)
{
    // A large text with a few occurrences: nearly all of the result comes
    // straight from the text, so no copy of it is built.
    AnsiString text(std::size_t{4} << 20, 'x');
    // Three bytes are written over three, so the text keeps its 4 MiB and the later positions stay
    // right. The last occurrence leaves seven bytes after it.
    for (const std::size_t at : {std::size_t{1000}, std::size_t{2} << 20, (std::size_t{4} << 20) - 10})
        text.replace(at, 3, "old");
    std::size_t fromText = 0;
    AnsiString given;
    ASSERT_TRUE(ReplaceRepeatedInto(text, "old", "brand new", [&](std::string_view piece) {
        // A piece counts only if it lies wholly inside the buffer of the text, which therefore
        // must not change during the call.
        if (piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size())
            fromText += piece.size();
        given.append(piece);
    }));
    EXPECT_EQ(given, ReplaceRepeated(text, "old", "brand new"));
    // Up to 1 MiB may come from elsewhere; at least 3 MiB must be handed out without a copy.
    EXPECT_GE(fromText, text.size() - (std::size_t{1} << 20));
}

TEST(KeepsLineBreaks, RejectsWhatCanLeaveHalfABreak)
{
    struct Case {
        AnsiString text, oldPattern, newPattern, result;
    };
    // Each replacement here leaves a lone CR or LF in a text of CR LF lines.
    const Case breaking[] = {
        {"a\r\nb\r\n", "\n", "x", "a\rxb\rx"},    {"a\r\nb\r\n", "a\r", "", "\nb\r\n"},
        {"a\r\nb\r\n", "\nb", "", "a\r\r\n"},     {"a\r\nb\r\n", "b", "\n", "a\r\n\n\r\n"},
        {"a\r\nb\r\n", "b", "\r", "a\r\n\r\r\n"}, {"a\r\nb\r\n", "b", "\n\r", "a\r\n\n\r\r\n"},
    };
    for (const Case& c : breaking) {
        // For example, taking "\nb" out of "a\r\nb\r\n" leaves "a\r\r\n", whose first CR has lost
        // its LF.
        const AnsiString result = ReplaceRepeated(c.text, c.oldPattern, c.newPattern);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(TStringList::BreaksAreCrLf(result));
        EXPECT_FALSE(KeepsLineBreaks(c.oldPattern, c.newPattern)) << c.oldPattern << " -> " << c.newPattern;
    }
    // An empty search text replaces nothing, so even a lone LF as the replacement does no harm.
    // The two pairs below hold whole breaks only.
    EXPECT_TRUE(KeepsLineBreaks("", "\n"));
    EXPECT_TRUE(KeepsLineBreaks("a\r\nb", "\r\nc\r\n"));
    EXPECT_TRUE(KeepsLineBreaks("\r\n", ""));
}

TEST(KeepsLineBreaks, WhatItAcceptsNeedsNoSecondLookAtTheLines)
{
    // CR LF texts and patterns of pieces that cut breaks in every way: where
    // KeepsLineBreaks holds, SetCrLfText must give what SetText gives.
    std::mt19937 random(6);
    // Texts get whole breaks only, as the rule is about CR LF texts; patterns also get the halves,
    // so that they can begin or end inside a break.
    const std::vector<AnsiString> textPieces = {"a", "b", "\r\n"};
    const std::vector<AnsiString> patternPieces = {"a", "b", "\r", "\n", "\r\n"};
    auto draw = [&](const std::vector<AnsiString>& pieces, int maxPieces) {
        AnsiString s;
        for (int i = std::uniform_int_distribution<int>(0, maxPieces)(random); i > 0; --i)
            s += pieces[random() % pieces.size()];
        return s;
    };
    TStringList checked, trusted;
    for (int round = 0; round < 100000; ++round) {
        checked.SetText(draw(textPieces, 12));
        const AnsiString oldPattern = draw(patternPieces, 3), newPattern = draw(patternPieces, 3);
        // Only acceptance is tested here: a refused pair is passed over, whether or not it would
        // have done harm to this text.
        if (!KeepsLineBreaks(oldPattern, newPattern)) continue;
        const AnsiString result = ReplaceRepeated(checked.Text(), oldPattern, newPattern);
        ASSERT_TRUE(TStringList::BreaksAreCrLf(result))
            << "text \"" << checked.Text() << "\" old \"" << oldPattern << "\" new \"" << newPattern << "\"";
        trusted.SetCrLfText(result);
        // This overwrites the text the round began with, so it has to come after the replacement
        // and after the check whose message prints that text.
        checked.SetText(result);
        ASSERT_EQ(trusted.Text(), checked.Text());
    }
}

} // namespace
