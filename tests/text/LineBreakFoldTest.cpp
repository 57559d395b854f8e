// A text folded (each line break one LF, its kind beside it) and unfolded
// again, given in pieces cut anywhere: the folded text is the same however
// it is cut, and unfolding gives back every byte, each break its own.
#include "text/BreakKinds.h"
#include "text/FirstBreak.h"
#include "text/LineBreakFolder.h"
#include "text/LineBreakUnfolder.h"
#include "text/LineBreaks.h"
#include "support/Cuttings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

using namespace std::string_literals;

namespace {

// The kinds of text's breaks as the rules have them, one letter each: CR LF
// is one break ("W"), a lone LF ("L") and a lone CR ("C") one each.
std::string KindsOf(std::string_view text)
{
    std::string kinds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') kinds += 'L';
        if (text[i] != '\r') continue;
        const bool pair = i + 1 < text.size() && text[i + 1] == '\n';
        kinds += pair ? 'W' : 'C';
        i += pair;
    }
    return kinds;
}

std::string Letters(std::string_view kinds)
{
    std::string letters;
    for (const char kind : kinds) letters += "LWCB"[static_cast<int>(kind)];
    return letters;
}

struct TFolded {
    AnsiString text;
    std::string kinds;
    // Copies: a piece is valid during the call only.
    std::vector<AnsiString> pieces;
};

TFolded Folded(const std::vector<std::string_view>& pieces, TBreakKinds& kinds)
{
    TFolded folded;
    TLineBreakFolder folder(&kinds, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty()) << "no empty piece is handed on";
        // The kinds of a piece's breaks are there when it is handed on.
        EXPECT_EQ(kinds.Held(), LfCount(folded.text.data(), folded.text.data() + folded.text.size()) +
                                    LfCount(piece.data(), piece.data() + piece.size()));
        folded.text += piece;
        folded.pieces.emplace_back(piece);
    });
    for (const std::string_view piece : pieces) folder.Feed(piece);
    folder.Finish();
    folded.kinds = Letters(kinds.Next(kinds.Held()));
    return folded;
}

template <typename TPieces>
AnsiString Unfolded(TBreakKinds& kinds, std::string_view brought, const TPieces& pieces)
{
    AnsiString text;
    TLineBreakUnfolder unfolder(kinds, brought, [&](std::string_view piece) { text += piece; });
    for (const std::string_view piece : pieces) unfolder.Feed(piece);
    return text;
}

void ExpectFoldedAndBack(const AnsiString& text, const std::vector<std::string_view>& pieces)
{
    const std::string shown = testing::PrintToString(text) + " cut " + Shown(pieces);
    TBreakKinds kinds;
    const TFolded folded = Folded(pieces, kinds);
    EXPECT_EQ(folded.text, WithBreaks(text, "\n")) << shown;
    EXPECT_EQ(folded.kinds, KindsOf(text)) << shown;
    // Unfolded in the pieces the folder gave, the kinds all taken off.
    EXPECT_EQ(Unfolded(kinds, "\r\n", folded.pieces), text) << shown;
    EXPECT_EQ(kinds.Held(), 0u) << shown;
    EXPECT_EQ(kinds.Dropped(), KindsOf(text).size()) << shown;
}

TEST(LineBreakFold, FoldsEveryCuttingAsTheWholeAndUnfoldsToTheSameBytes)
{
    // clang-format off
    const AnsiString cases[] = {
        "",
        "a",
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        "a\r\nb\r\n",
        "a\r\nb",
        "a\rb\r",
        "a\nb\n",
        "\r\r\n\n",
        "ab\r\r\r",
        "x\r\ny\nz\r",
        "\0\r\n\xff\r"s,
        "a line longer than thirty-two bytes\rthen\n\nCR LF\r\n",
    };
    // clang-format on
    for (const AnsiString& text : cases)
        for (const auto& pieces : Cuttings(text)) ExpectFoldedAndBack(text, pieces);
}

TEST(LineBreakFold, FoldsRandomTextsCutAtRandomAndUnfoldsThemBack)
{
    std::mt19937 random(32);
    for (int round = 0; round < 5000; ++round) {
        AnsiString text(std::uniform_int_distribution<std::size_t>(0, 100)(random), 'x');
        for (char& c : text) c = "\r\nxy"[random() % 4];
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 40)(random);
            pieces.push_back(std::string_view(text).substr(at, size));
            at += size;
        }
        ExpectFoldedAndBack(text, pieces);
    }
}

// Text whose breaks are all LF goes through both stages as views of the
// pieces fed, however cut.
TEST(LineBreakFold, LfTextGoesOnUncopied)
{
    const AnsiString text = "one\ntwo\nthree\n";
    auto inText = [&](std::string_view piece) {
        return piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size();
    };
    for (const auto& pieces : Cuttings(text)) {
        TBreakKinds kinds;
        std::size_t given = 0;
        TLineBreakUnfolder unfolder(kinds, "\r\n", [&](std::string_view piece) {
            EXPECT_TRUE(inText(piece)) << Shown(pieces);
            given += piece.size();
        });
        TLineBreakFolder folder(&kinds, [&](std::string_view piece) {
            EXPECT_TRUE(inText(piece)) << Shown(pieces);
            unfolder.Feed(piece);
        });
        for (const std::string_view piece : pieces) folder.Feed(piece);
        folder.Finish();
        EXPECT_EQ(given, text.size());
    }
}

// A replacement's edit of the kinds: the breaks of the text it took go, its
// own come in as brought ones, written as the break given for them.
TEST(LineBreakFold, BroughtBreaksAreWrittenAsTheBreakGiven)
{
    const struct {
        const char* name;
        std::size_t index, count, brought;
        AnsiString folded, expected;
    } cases[] = {
        // clang-format off
        {"one taken, two brought", 1, 1, 2, "a\nx\ny\nb\n", "a\r\nx\ry\rb\r"},
        {"two taken, none brought", 0, 2, 0, "ab\n", "ab\r"},
        {"none taken, one brought first", 0, 0, 1, "x\na\nb\nc\n", "x\ra\r\nb\nc\r"},
        {"one brought after the last", 3, 0, 1, "a\nb\nc\nx\n", "a\r\nb\nc\rx\r"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBreakKinds kinds;
        kinds.Append(TBreakKinds::CrLf);
        kinds.Append(TBreakKinds::Lf);
        kinds.Append(TBreakKinds::Cr);
        kinds.Replace(c.index, c.count, c.brought);
        EXPECT_EQ(Unfolded(kinds, "\r", std::vector<std::string_view>{c.folded}), c.expected);
        EXPECT_EQ(kinds.Held(), 0u);
    }
    // Brought as CR LF into a CR LF text, or as LF into an LF one: the form
    // of the piece stays one.
    for (const auto& [kind, brought, expected] :
         {std::tuple{TBreakKinds::CrLf, "\r\n", "a\r\nb\r\n"}, std::tuple{TBreakKinds::Lf, "\n", "a\nb\n"}}) {
        TBreakKinds kinds;
        kinds.Append(kind);
        kinds.Append(TBreakKinds::Brought);
        EXPECT_EQ(Unfolded(kinds, brought, std::vector<std::string_view>{"a\nb\n"}), expected);
    }
}

// Kinds taken off in many small drops, past the point where the held ones
// move to the front, stay in order.
TEST(LineBreakFold, KindsStayInOrderAcrossManyDrops)
{
    TBreakKinds kinds;
    AnsiString folded, expected;
    for (int i = 0; i < 20000; ++i) {
        kinds.Append(i % 3 ? TBreakKinds::Lf : TBreakKinds::CrLf);
        folded += "x\n";
        expected += i % 3 ? "x\n" : "x\r\n";
    }
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < folded.size(); at += 5) pieces.push_back(std::string_view(folded).substr(at, 5));
    EXPECT_TRUE(Unfolded(kinds, "\n", pieces) == expected);
    EXPECT_EQ(kinds.Dropped(), 20000u);
}

// LfCount, which sizes each piece's kinds: every LF, past the blocks of 16
// and the 255 blocks that a count of them holds, from any start.
TEST(LineBreakFold, LfCountCountsEveryLf)
{
    std::mt19937 random(35);
    AnsiString text(10000, 'x');
    for (char& c : text) c = random() % 8 ? '\n' : 'x';
    for (const std::size_t size : {0, 1, 15, 16, 17, 4079, 4080, 4081, 8200, 10000})
        for (const std::size_t start : {0, 1, 7}) {
            const std::size_t n = std::min(size, text.size() - start);
            const std::string_view part = std::string_view(text).substr(start, n);
            EXPECT_EQ(LfCount(part.data(), part.data() + part.size()),
                      static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')))
                << size << " from " << start;
        }
}

TEST(FirstBreak, IsTheFirstBreaksBytesAndWhetherOthersDifferHoweverTheTextIsCut)
{
    const struct {
        AnsiString text, expected;
        bool mixed;
    } cases[] = {
        // clang-format off
        {"", "", false},
        {"no break", "", false},
        {"a\nb\n", "\n", false},
        {"a\nb\r\n", "\n", true},
        {"a\nb\r", "\n", true},
        {"a\r\nb\r\n", "\r\n", false},
        {"a\r\nb\n", "\r\n", true},
        {"a\r\nb\r", "\r\n", true},
        {"a\r\nb\r\r\n", "\r\n", true},
        {"a\rb\r", "\r", false},
        {"a\rb\r\n", "\r", true},
        {"a\rb\n", "\r", true},
        {"ends in cr\r", "\r", false},
        {"\r\n", "\r\n", false},
        {"\n\r", "\n", true},
        {"\r\r", "\r", false},
        // clang-format on
    };
    for (const auto& c : cases) {
        for (const auto& pieces : Cuttings(c.text)) {
            TFirstBreak first;
            for (const std::string_view piece : pieces) first.Feed(piece);
            first.Finish();
            const std::string shown = testing::PrintToString(c.text) + " cut " + Shown(pieces);
            EXPECT_TRUE(first.Known()) << shown;
            EXPECT_EQ(first.Bytes(), c.expected) << shown;
            EXPECT_EQ(first.Mixed(), c.mixed) << shown;
        }
    }
}

} // namespace
