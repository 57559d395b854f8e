// The hunks of the driver's diff: applied to the old text they must give the
// new one exactly, whatever the texts and however their pieces come; where
// the texts part only here and there, the hunks are only there.
#include "text/LineDiff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using THunks = std::vector<TLineDiff::THunk>;

// The hunks of old and new, given in pieces of size bytes (whole where 0),
// the old text's ahead of the new's by lead pieces, as a run reads a file
// ahead of what it writes.
THunks Diff(const AnsiString& old, const AnsiString& updated, std::size_t size = 0, std::size_t lead = 0)
{
    THunks hunks;
    TLineDiff diff(3, [&](const TLineDiff::THunk& hunk) { hunks.push_back(hunk); });
    const std::size_t step = size == 0 ? std::max<std::size_t>({old.size(), updated.size(), 1}) : size;
    std::size_t at = 0, newAt = 0;
    while (at < old.size() || newAt < updated.size()) {
        if (at < old.size()) diff.Old(std::string_view(old).substr(at, step));
        at += step;
        if (at > lead * step && newAt < updated.size()) {
            diff.New(std::string_view(updated).substr(newAt, step));
            newAt += step;
        }
    }
    diff.Finish();
    return hunks;
}

std::vector<AnsiString> LinesOf(const AnsiString& text)
{
    std::vector<AnsiString> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != AnsiString::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start + 1));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Empty where hunks turn old into updated as patch would apply them, each at
// its place, else what is wrong.
std::string Unsound(const AnsiString& old, const AnsiString& updated, const THunks& hunks)
{
    const std::vector<AnsiString> lines = LinesOf(old);
    AnsiString result;
    std::uint64_t next = 0;
    for (const TLineDiff::THunk& hunk : hunks) {
        const std::uint64_t start = hunk.oldCount == 0 ? hunk.oldStart : hunk.oldStart - 1;
        if (start < next) return "hunks overlap or come out of order";
        while (next < start) result += lines[next++];
        std::uint64_t removed = 0, added = 0;
        for (const TLineDiff::TLine& line : hunk.lines) {
            if (line.kind != '+') {
                if (next >= lines.size() || lines[next] != line.text) return "a hunk's old line is not the text's";
                ++next;
                ++removed;
            }
            if (line.kind != '-') {
                result += line.text;
                ++added;
            }
        }
        if (removed != hunk.oldCount || added != hunk.newCount) return "a hunk's counts are not its lines'";
    }
    while (next < lines.size()) result += lines[next++];
    return result == updated ? "" : "the hunks do not give the new text";
}

TEST(LineDiff, HunksGiveTheNewTextOnRandomTexts)
{
    // Few kinds of line, so that lines repeat and matches mislead; edits of
    // every kind, line ends changed, no last line end.
    std::mt19937 random(5);
    const std::vector<AnsiString> kinds = {"a\n", "b\n", "a\r\n", "\n", "c", "a"};
    for (int round = 0; round < 20000; ++round) {
        AnsiString old, updated;
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) {
            const AnsiString line = kinds[random() % 4];
            old += line;
            switch (random() % 8) {
            case 0:
                break;
            case 1:
                updated += kinds[random() % 4] + kinds[random() % 4];
                break;
            case 2:
                updated += line.substr(0, line.size() - 1) + "\r\n";
                break;
            default:
                updated += line;
            }
        }
        if (random() % 3 == 0) old += kinds[4 + random() % 2];
        if (random() % 3 == 0) updated += kinds[4 + random() % 2];
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4}})
            for (const std::size_t lead : {std::size_t{0}, std::size_t{3}}) {
                const THunks hunks = Diff(old, updated, size, lead);
                ASSERT_EQ(Unsound(old, updated, hunks), "") << "round " << round << ", pieces of " << size;
                if (old == updated) {
                    ASSERT_TRUE(hunks.empty());
                }
            }
    }
}

TEST(LineDiff, ChangesApartHaveHunksOfTheirOwnWithThreeLinesAround)
{
    AnsiString old, updated;
    for (int i = 1; i <= 40; ++i) {
        const AnsiString line = "line " + std::to_string(i) + "\n";
        old += line;
        updated += i == 5 ? "changed 5\n" : i == 30 ? "" : line;
    }
    const THunks hunks = Diff(old, updated, 7, 2);
    ASSERT_EQ(hunks.size(), 2u);
    EXPECT_EQ(hunks[0].oldStart, 2u);
    EXPECT_EQ(hunks[0].oldCount, 7u);
    EXPECT_EQ(hunks[0].newCount, 7u);
    EXPECT_EQ(hunks[1].oldStart, 27u);
    EXPECT_EQ(hunks[1].oldCount, 7u);
    EXPECT_EQ(hunks[1].newStart, 27u);
    EXPECT_EQ(hunks[1].newCount, 6u);
    std::string kinds;
    for (const TLineDiff::TLine& line : hunks[0].lines) kinds += line.kind;
    EXPECT_EQ(kinds, "   -+   ");
    EXPECT_EQ(Unsound(old, updated, hunks), "");
}

TEST(LineDiff, ATextWhoseEveryLineChangesIsOneHunkHowEverLong)
{
    // More lines than the window holds, every line end changed.
    AnsiString old, updated;
    for (int i = 0; i < 3 * static_cast<int>(TLineDiff::Window) + 17; ++i) {
        old += "x" + std::to_string(i % 10) + "\n";
        updated += "x" + std::to_string(i % 10) + "\r\n";
    }
    const THunks hunks = Diff(old, updated, 1000, 5);
    EXPECT_EQ(Unsound(old, updated, hunks), "");
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(hunks[0].oldStart, 1u);
    EXPECT_EQ(hunks[0].oldCount, hunks[0].newCount);
    // An empty text becoming one line, and the other way.
    const THunks added = Diff("", "new\n");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].oldStart, 0u);
    EXPECT_EQ(added[0].oldCount, 0u);
    EXPECT_EQ(added[0].newStart, 1u);
    EXPECT_EQ(Unsound("old\n", "", Diff("old\n", "")), "");
}

} // namespace
