// How a file's bytes are read as text: the conversions of UTF-16 and legacy
// text, and what comes back when they are written again. The decision from
// what the bytes hold is tested with TEncodingScan, whose one-piece case it is.
#include "text/Encoding.h"

#include "text/LegacyCodec.h"
#include "support/Cuttings.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::string_literals;

namespace {

using TKind = TEncoding::TKind;

const std::unique_ptr<TLegacyCodec> Latin = TLegacyCodec::Named("windows-1252");

// UTF-16 text comes out as UTF-8 without its mark, and goes back with it,
// byte for byte, in its own byte order.
TEST(TEncoding, Utf16GoesToUtf8AndBackUnchanged)
{
    for (const AnsiString& bytes : {"\xff\xfe"
                                    "a\0\r\0\n\0\xe9\0\x3d\xd8\x00\xde"s,
                                    "\xfe\xff\0a\0\r\0\n\0\xe9\xd8\x3d\xde\x00"s}) {
        AnsiString text;
        const TEncoding encoding = TEncoding::Read(bytes, nullptr, text);
        EXPECT_EQ(text, "a\r\n\xc3\xa9\xf0\x9f\x98\x80");
        AnsiString back;
        ASSERT_TRUE(encoding.Encode(text, back));
        EXPECT_EQ(back, bytes);
    }
}

TEST(TEncoding, TakesTheTextsItCanMatchAndWrite)
{
    AnsiString text;
    const TEncoding utf16 = TEncoding::Read("\xff\xfe"
                                            "a\0"s,
                                            nullptr, text);
    const TEncoding legacy = TEncoding::Read("caf\xe9", Latin.get(), text);
    ASSERT_EQ(legacy.Kind(), TKind::Legacy);
    EXPECT_EQ(text, "caf\xc3\xa9");
    EXPECT_EQ(legacy.Name(), "windows-1252");
    EXPECT_EQ(utf16.Name(), "UTF-16 LE");
    const struct {
        AnsiString text;
        bool utf16;
        bool legacy;
    } cases[] = {
        // clang-format off
        {"plain", true, true},
        {"caf\xc3\xa9 \xe2\x82\xac", true, true},
        {"\xe2\x9c\x93", true, false},
        {"\xf0\x9f\x98\x80", true, false},
        {"caf\xe9", false, false},
        {"\xed\xa0\x80", false, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16.Takes(c.text), c.utf16) << c.text;
        EXPECT_EQ(legacy.Takes(c.text), c.legacy) << c.text;
        EXPECT_TRUE(TEncoding().Takes(c.text)) << c.text;
    }
    AnsiString bytes;
    EXPECT_TRUE(legacy.Encode("caf\xc3\xa8\r\n", bytes));
    EXPECT_EQ(bytes, "caf\xe8\r\n");
    EXPECT_FALSE(legacy.Encode("\xe2\x9c\x93", bytes));
}

// Bytes that the legacy encoding does not hold are read as bytes, as they
// would be without one, rather than changed by a rewrite.
TEST(TEncoding, LegacyTextThatDoesNotConvertIsReadAsBytes)
{
    const std::unique_ptr<TLegacyCodec> ascii = TLegacyCodec::Named("us-ascii");
    ASSERT_TRUE(ascii);
    AnsiString text = "left over";
    EXPECT_EQ(TEncoding::Read("caf\xe9", ascii.get(), text).Kind(), TKind::Bytes);
    EXPECT_EQ(text, "");
}

TEST(TLegacyCodec, KnowsTheNamesOfTheSystemsEncodings)
{
    for (const char* name : {"windows-1252", "latin1", "shift_jis", "cp850"})
        EXPECT_TRUE(TLegacyCodec::Named(name)) << name;
    for (const char* name : {"", "no-such-encoding", "latin1//TRANSLIT"})
        EXPECT_FALSE(TLegacyCodec::Named(name)) << name;
    const std::unique_ptr<TLegacyCodec> japanese = TLegacyCodec::Named("shift_jis");
    AnsiString text, bytes;
    ASSERT_TRUE(japanese->Decode("\x93\xfa\x96\x7b", text));
    EXPECT_EQ(text, "\xe6\x97\xa5\xe6\x9c\xac");
    ASSERT_TRUE(japanese->Encode(text, bytes));
    EXPECT_EQ(bytes, "\x93\xfa\x96\x7b");
}

#if !defined(_WIN32)
// A stateful encoding (which Windows has not under wine) in pieces: its
// escapes cut anywhere, and the shift back to ASCII written at the end.
TEST(TLegacyCodec, ConvertersKeepTheShiftStateFromPieceToPiece)
{
    const std::unique_ptr<TLegacyCodec> jis = TLegacyCodec::Named("ISO-2022-JP");
    ASSERT_TRUE(jis);
    const AnsiString text = "a\xe6\x97\xa5";
    const AnsiString bytes = "a\x1b$BF|\x1b(B";
    const struct {
        bool decodes;
        const AnsiString& in;
        const AnsiString& out;
    } directions[] = {{true, bytes, text}, {false, text, bytes}};
    for (const auto& direction : directions) {
        for (const auto& pieces : Cuttings(direction.in)) {
            // The end told with the last piece, or by a call of its own.
            for (const bool endApart : {false, true}) {
                const std::unique_ptr<TLegacyCodec::TConverter> converter =
                    direction.decodes ? jis->Decoder() : jis->Encoder();
                AnsiString out;
                bool ok = true;
                for (std::size_t i = 0; i < pieces.size(); ++i)
                    ok = converter->Convert(pieces[i], out, !endApart && i + 1 == pieces.size()) && ok;
                if (endApart) ok = converter->Convert({}, out, true) && ok;
                EXPECT_TRUE(ok) << Shown(pieces);
                EXPECT_EQ(out, direction.out) << Shown(pieces) << (endApart ? " then the end" : "");
            }
        }
    }
}
#endif

} // namespace
