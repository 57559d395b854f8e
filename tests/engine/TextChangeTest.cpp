// The changes the passes tell, which the preview and the driver's diff show:
// each must be what the text held there, in order, told before the result
// reaches past it, and the text with its changes made must be the result.
#include "engine/ReplaceStream.h"

#include "reference/LiteralReplaceRepeated.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct TTold {
    TTextChange change;
    AnsiString old;
    // How much of the result had been given when it was told.
    std::size_t given = 0;
};

struct TTracked {
    AnsiString result;
    std::vector<TTold> changes;
};

// The passes over text fed in pieces of size bytes (whole where 0), with
// their changes.
TTracked Track(const AnsiString& text, const AnsiString& oldPattern, const AnsiString& newPattern, std::size_t size)
{
    TTracked tracked;
    TReplaceStream passes(
        oldPattern, newPattern, [&](std::string_view piece) { tracked.result.append(piece); }, 0, nullptr,
        [&](const TTextChange& change) {
            tracked.changes.push_back({change, AnsiString(change.old), tracked.result.size()});
        });
    if (size == 0) passes.Feed(text);
    for (std::size_t at = 0; size != 0 && at < text.size(); at += size)
        passes.Feed(std::string_view(text).substr(at, size));
    passes.Finish();
    return tracked;
}

// Empty where the changes are sound for text and its result, else what is wrong.
std::string Unsound(const AnsiString& text, const TTracked& tracked)
{
    AnsiString rebuilt;
    std::uint64_t at = 0;
    std::uint64_t newAt = 0;
    for (const TTold& told : tracked.changes) {
        const TTextChange& c = told.change;
        if (c.from < at || c.to < c.from || c.to > text.size()) return "a change out of order or out of the text";
        // Changes that touch are one.
        if (at != 0 && c.from == at) return "two changes touch";
        if (c.newFrom - newAt != c.from - at) return "the result does not go on as the text between changes";
        if (told.old != text.substr(c.from, c.to - c.from)) return "a change's old text is not what the text held";
        if (told.given > c.newFrom) return "a change told after the result passed its start";
        if (c.newTo > tracked.result.size()) return "a change beyond the result";
        rebuilt += text.substr(at, c.from - at);
        rebuilt += tracked.result.substr(c.newFrom, c.newTo - c.newFrom);
        at = c.to;
        newAt = c.newTo;
    }
    rebuilt += text.substr(at);
    if (rebuilt != tracked.result) return "the text with its changes made is not the result";
    return {};
}

TEST(TextChanges, AreTheResultOnRandomTexts)
{
    // Tiny alphabets make overlapping, completed and self-feeding occurrences
    // common; every cutting of the text must give the same.
    std::mt19937 random(11);
    const std::vector<AnsiString> alphabet = {"a", "b", "\r\n", "\xC3\xA9"};
    auto draw = [&](int most, std::size_t letters) {
        AnsiString s;
        for (int i = std::uniform_int_distribution<int>(0, most)(random); i > 0; --i) s += alphabet[random() % letters];
        return s;
    };
    for (int round = 0; round < 60000; ++round) {
        const std::size_t letters = 2 + round % 3;
        const AnsiString text = draw(16, letters);
        const AnsiString oldPattern = draw(3, letters);
        const AnsiString newPattern = draw(4, letters);
        const AnsiString expected = LiteralReplaceRepeated(text, oldPattern, newPattern);
        const TTracked whole = Track(text, oldPattern, newPattern, 0);
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            const TTracked tracked = size == 0 ? whole : Track(text, oldPattern, newPattern, size);
            ASSERT_EQ(tracked.result, expected)
                << "\"" << text << "\" \"" << oldPattern << "\" -> \"" << newPattern << "\" in pieces of " << size;
            ASSERT_EQ(Unsound(text, tracked), "")
                << "\"" << text << "\" \"" << oldPattern << "\" -> \"" << newPattern << "\" in pieces of " << size;
            ASSERT_EQ(tracked.changes.size(), whole.changes.size());
        }
    }
}

TEST(TextChanges, ExamplesMergeWhatFeedsTheNextPass)
{
    const struct {
        const char* name;
        AnsiString text, oldPattern, newPattern;
        // Each change as old -> new.
        std::vector<std::string> changes;
    } cases[] = {
        // clang-format off
        {"apart",                "a-a-a", "a",  "b",  {"a->b", "a->b", "a->b"}},
        {"completes the next",   "aab",   "ab", "b",  {"aab->b"}},
        {"deletes back to front","aabb",  "ab", "",   {"aabb->"}},
        {"touching",             "abab",  "ab", "x",  {"abab->xx"}},
        {"self-feeding to cap",  "a-a",   "a",  "ab", {"a->a" + std::string(1000, 'b'), }},
        {"nothing found",        "xyz",   "q",  "r",  {}},
        // clang-format on
    };
    for (const auto& c : cases) {
        const TTracked tracked = Track(c.text, c.oldPattern, c.newPattern, 1);
        std::vector<std::string> changes;
        for (const TTold& told : tracked.changes)
            changes.push_back(told.old + "->" +
                              tracked.result.substr(told.change.newFrom, told.change.newTo - told.change.newFrom));
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST(TextChanges, ALongTextHoldsBackOnlyAroundItsChanges)
{
    // Far apart in a text of some MiB fed in pieces: each change is told
    // while the result is given around it, not at the end.
    AnsiString text(std::size_t{3} << 20, 'x');
    for (const std::size_t at : {std::size_t{10}, std::size_t{1} << 20, std::size_t{2} << 20})
        text.replace(at, 3, "old");
    const TTracked tracked = Track(text, "old", "new text", 4096);
    ASSERT_EQ(tracked.changes.size(), 3u);
    EXPECT_EQ(Unsound(text, tracked), "");
    for (const TTold& told : tracked.changes) EXPECT_LT(told.change.newFrom - told.given, 64u * 1024);
}

} // namespace
