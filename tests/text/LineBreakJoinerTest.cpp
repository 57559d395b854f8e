// The line list's joined form of a text given in pieces: the same as the
// whole text's, however it is cut.
#include "text/LineBreakJoiner.h"

#include "text/StringList.h"
#include "support/Cuttings.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::string_literals;

namespace {

struct TJoined {
    AnsiString text;
    std::vector<std::string_view> pieces;
    bool changed;
    std::uint64_t fed, given;
};

TJoined Joined(const std::vector<std::string_view>& pieces)
{
    TJoined joined;
    TLineBreakJoiner joiner([&](std::string_view piece) {
        EXPECT_FALSE(piece.empty()) << "no empty piece is handed on";
        joined.text += piece;
        joined.pieces.push_back(piece);
    });
    for (const std::string_view piece : pieces) joiner.Feed(piece);
    joiner.Finish();
    joined.changed = joiner.Changed();
    joined.fed = joiner.Fed();
    joined.given = joiner.Given();
    return joined;
}

AnsiString WholeJoined(const AnsiString& text)
{
    TStringList list;
    list.SetText(text);
    return list.Text();
}

void ExpectJoinedAsWhole(const AnsiString& text, const std::vector<std::string_view>& pieces)
{
    const AnsiString expected = WholeJoined(text);
    const TJoined joined = Joined(pieces);
    EXPECT_EQ(joined.text, expected) << testing::PrintToString(text) << " cut " << Shown(pieces);
    EXPECT_EQ(joined.changed, !TStringList::IsJoinedText(text))
        << testing::PrintToString(text) << " cut " << Shown(pieces);
    EXPECT_EQ(joined.fed, text.size());
    EXPECT_EQ(joined.given, expected.size());
}

TEST(TLineBreakJoiner, JoinsEveryCuttingAsTheLineListJoinsTheWhole)
{
    // clang-format off
    const AnsiString cases[] = {
        "",
        "a",
        "\r",
        "\n",
        "\r\n",
        "a\r\nb\r\n",
        "a\r\nb",
        "a\rb\r",
        "a\nb\n",
        "\n\r",
        "\r\r\n\n",
        "ab\r\r\r",
        "x\r\ny\nz\r",
        "\0\r\n\xff\r"s,
        "lines\r\nof seven\r\nbytes\r\nand more\r\n",
        "a line longer than thirty-two bytes\rthen\n\nCR LF\r\n",
    };
    // clang-format on
    for (const AnsiString& text : cases)
        for (const auto& pieces : Cuttings(text)) ExpectJoinedAsWhole(text, pieces);
}

TEST(TLineBreakJoiner, JoinsRandomTextsCutAtRandomAsTheWhole)
{
    // Dense breaks of every kind over texts long enough for the block-wise
    // count, cut anywhere.
    std::mt19937 random(21);
    for (int round = 0; round < 5000; ++round) {
        AnsiString text(std::uniform_int_distribution<std::size_t>(0, 100)(random), 'x');
        for (char& c : text) c = "\r\nxy"[random() % 4];
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 40)(random);
            pieces.push_back(std::string_view(text).substr(at, size));
            at += size;
        }
        ExpectJoinedAsWhole(text, pieces);
    }
}

// Text already joined goes on as views of the pieces fed; only a CR LF cut
// between two pieces is handed on as one of its own.
TEST(TLineBreakJoiner, HandsOnPiecesInTheJoinedFormUncopied)
{
    const AnsiString text = "one\r\ntwo\r\nthree\r\n";
    for (const auto& pieces : Cuttings(text)) {
        const TJoined joined = Joined(pieces);
        ASSERT_EQ(joined.text, text);
        EXPECT_FALSE(joined.changed);
        for (const std::string_view piece : joined.pieces) {
            const bool inText = piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size();
            EXPECT_TRUE(inText || piece == "\r\n") << Shown(pieces);
        }
    }
    const std::string_view whole = text;
    const TJoined once = Joined({whole});
    ASSERT_EQ(once.pieces.size(), 1u);
    EXPECT_EQ(once.pieces[0].data(), text.data());
}

} // namespace
