// UTF-8 text in pieces as a file's bytes: what TEncoding::Encode gives for
// the whole text, however it is cut, inside a character too.
#include "text/TextEncoder.h"

#include "support/Cuttings.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::string_literals;

namespace {

// What one run over a cutting came to. ok is the result of every Feed and of Finish together.
struct TEncoded {
    bool ok = true;
    AnsiString bytes;
    bool givenAfterFailing = false;
};

// Feeds every piece, even after a failure, and then finishes, so that bytes handed on too late are
// caught by the sink.
TEncoded Encoded(const TEncoding& encoding, const std::vector<std::string_view>& pieces)
{
    TEncoded encoded;
    TTextEncoder encoder(encoding, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty()) << "no empty piece is handed on";
        encoded.bytes += piece;
        encoded.givenAfterFailing |= !encoded.ok;
    });
    // Feed is called before ok is looked at, so a failure does not end the feeding.
    for (const std::string_view piece : pieces) encoded.ok = encoder.Feed(piece) && encoded.ok;
    encoded.ok = encoder.Finish() && encoded.ok;
    return encoded;
}

const std::unique_ptr<TLegacyCodec> Latin = TLegacyCodec::Named("windows-1252");
const std::unique_ptr<TLegacyCodec> Japanese = TLegacyCodec::Named("shift_jis");

TEST(TTextEncoder, GivesForEveryCuttingTheBytesOfTheWholeOrFailsAsItDoes)
{
    ASSERT_TRUE(Latin && Japanese);
    // A default encoding passes bytes through, even an E6 97 that breaks off inside a character.
    const TEncoding bytes;
    const TEncoding utf16Le = TEncoding::Of("\xff\xfe", nullptr);
    const TEncoding utf16Be = TEncoding::Of("\xfe\xff", nullptr);
    const TEncoding latin = TEncoding::Of("\xe9", Latin.get());
    const TEncoding japanese = TEncoding::Of("\x93\xfa", Japanese.get());
    // UTF-16 puts its mark before the text, and an empty text still gives the mark. E6 97 A5 is
    // U+65E5, so little endian writes E5 65. ED A0 80 would be the surrogate D800, which UTF-8
    // does not allow. C4 81 is U+0101: windows-1252 has only a plain a for it, and putting that in
    // its place would change the text, so it must fail.
    const struct {
        const char* name;
        TEncoding encoding;
        AnsiString text;
        bool ok;
        // What the whole text gives where it is written.
        AnsiString bytes;
    } cases[] = {
        // clang-format off
        {"bytes as they are", bytes, "a\r\n\xff\xe6\x97", true, "a\r\n\xff\xe6\x97"},
        {"utf-16 le", utf16Le, "a\r\n\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", true, "\xff\xfe" "a\0\r\0\n\0\xe9\0\xe5\x65\x3d\xd8\x00\xde"s},
        {"utf-16 be", utf16Be, "a\xf0\x9f\x98\x80\xf0\x9f\x98\x81", true, "\xfe\xff\0a\xd8\x3d\xde\x00\xd8\x3d\xde\x01"s},
        {"utf-16 of an empty text: the mark", utf16Le, "", true, "\xff\xfe"},
        {"utf-16 of what is no utf-8", utf16Le, "caf\xe9", false, ""},
        {"utf-16 of a text that ends inside a character", utf16Be, "ab\xf0\x9f\x98", false, ""},
        {"utf-16 of an encoded surrogate", utf16Le, "a\xed\xa0\x80", false, ""},
        {"windows-1252", latin, "caf\xc3\xa9 \xe2\x82\xac\r\n", true, "caf\xe9 \x80\r\n"},
        {"windows-1252 of an empty text", latin, "", true, ""},
        {"a character windows-1252 lacks", latin, "ok \xe2\x9c\x93", false, ""},
        {"a character windows-1252 has a lookalike for", latin, "\xc4\x81", false, ""},
        {"windows-1252 of a text that ends inside a character", latin, "caf\xc3", false, ""},
        {"shift_jis", japanese, "\xe6\x97\xa5\xe6\x9c\xac" "a\xe3\x81\x82", true, "\x93\xfa\x96\x7b" "a\x82\xa0"},
        // clang-format on
    };
    for (const auto& c : cases) {
        AnsiString whole;
        // The whole text is encoded first, so the table is checked against Encode before the
        // pieces are held to the same result.
        ASSERT_EQ(c.encoding.Encode(c.text, whole), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(whole, c.bytes) << c.name;
        }
        for (const auto& pieces : Cuttings(c.text)) {
            const TEncoded encoded = Encoded(c.encoding, pieces);
            EXPECT_EQ(encoded.ok, c.ok) << c.name << " cut " << Shown(pieces);
            // On failure the bytes are not compared: pieces before the fault may already have been
            // handed on, and how much depends on the cut.
            if (c.ok) {
                EXPECT_EQ(encoded.bytes, c.bytes) << c.name << " cut " << Shown(pieces);
            }
            // Checked for the good cases too, where it holds as long as no call fails.
            EXPECT_FALSE(encoded.givenAfterFailing) << c.name << " cut " << Shown(pieces);
        }
    }
}

// Bytes are handed on as the pieces fed, not copied.
TEST(TTextEncoder, HandsOnBytesUncopied)
{
    const AnsiString text = "plain\r\ntext";
    const char* given = nullptr;
    TTextEncoder encoder(TEncoding(), [&](std::string_view piece) { given = piece.data(); });
    EXPECT_TRUE(encoder.Feed(text));
    // The same address means that the sink got the caller's storage, not a copy of it.
    EXPECT_EQ(given, text.data());
}

} // namespace
