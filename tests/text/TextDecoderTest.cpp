// A file's bytes in pieces as the text that is matched: the text that
// TEncoding::Read gives for the whole, however the bytes are cut.
#include "text/TextDecoder.h"

#include "support/Cuttings.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::string_literals;

namespace {

using TKind = TEncoding::TKind;

// What one run over a cutting came to. ok holds only while every Feed and the closing Finish have
// returned true.
struct TDecoded {
    bool ok = true;
    AnsiString text;
    // Set when the sink is called after an earlier Feed has returned false. ok changes only once
    // Feed returns, so text handed on within the failing call itself does not count.
    bool givenAfterFailing = false;
};

// Runs one decoder over the pieces in order and gathers what it hands on. It keeps feeding after a
// failure on purpose, since only then can late output show.
TDecoded Decoded(const TEncoding& encoding, const std::vector<std::string_view>& pieces)
{
    TDecoded decoded;
    TTextDecoder decoder(encoding, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty()) << "no empty piece is handed on";
        decoded.text += piece;
        decoded.givenAfterFailing |= !decoded.ok;
    });
    // The call stands to the left of &&, so a false ok never skips a Feed. The other way round,
    // the pieces after a failure would not be fed.
    for (const std::string_view piece : pieces) decoded.ok = decoder.Feed(piece) && decoded.ok;
    decoded.ok = decoder.Finish() && decoded.ok;
    return decoded;
}

// The encodings below take raw pointers from these, so they live as long as the program. The tests
// assert that both were found before using them.
const std::unique_ptr<TLegacyCodec> Latin = TLegacyCodec::Named("windows-1252");
const std::unique_ptr<TLegacyCodec> Japanese = TLegacyCodec::Named("shift_jis");

TEST(TTextDecoder, GivesForEveryCuttingTheTextOfTheWhole)
{
    ASSERT_TRUE(Latin && Japanese);
    // The s suffix keeps zero bytes that a plain literal would end at, and a literal is split
    // where a following letter would be read into the hex escape. The pair D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = U+1F600, in UTF-8 F0 9F 98 80. In 88 9F 88 9F B1 a decoder that
    // lost its place at a cut would take 9F 88 for a character.
    const struct {
        const char* name;
        AnsiString bytes;
        const TLegacyCodec* legacy;
        TKind kind;
        AnsiString text;
    } cases[] = {
        // clang-format off
        {"bytes", "a\r\nb\xff", nullptr, TKind::Bytes, "a\r\nb\xff"},
        {"binary", "a\0b"s, nullptr, TKind::Binary, "a\0b"s},
        {"utf-16 le", "\xff\xfe" "a\0\r\0\n\0\xe9\0\x3d\xd8\x00\xde"s, nullptr, TKind::Utf16Le, "a\r\n\xc3\xa9\xf0\x9f\x98\x80"},
        {"utf-16 be", "\xfe\xff\0a\0\r\0\n\0\xe9\xd8\x3d\xde\x00"s, nullptr, TKind::Utf16Be, "a\r\n\xc3\xa9\xf0\x9f\x98\x80"},
        {"utf-16 surrogate pairs one after another", "\xfe\xff\xd8\x3d\xde\x00\xd8\x3d\xde\x01"s, nullptr, TKind::Utf16Be, "\xf0\x9f\x98\x80\xf0\x9f\x98\x81"},
        {"utf-16 mark alone", "\xff\xfe", nullptr, TKind::Utf16Le, ""},
        {"windows-1252", "caf\xe9 \x80\r\n", Latin.get(), TKind::Legacy, "caf\xc3\xa9 \xe2\x82\xac\r\n"},
        {"shift_jis double-byte characters", "\x93\xfa\x96\x7b" "a\x82\xa0", Japanese.get(), TKind::Legacy, "\xe6\x97\xa5\xe6\x9c\xac" "a\xe3\x81\x82"},
        {"shift_jis trail bytes that could lead", "\x88\x9f\x88\x9f\xb1", Japanese.get(), TKind::Legacy, "\xe4\xba\x9c\xe4\xba\x9c\xef\xbd\xb1"},
        // clang-format on
    };
    for (const auto& c : cases) {
        const TEncoding encoding = TEncoding::Of(c.bytes, c.legacy);
        // Makes sure the case tests the conversion it is named for, not a fallback to another
        // kind.
        ASSERT_EQ(encoding.Kind(), c.kind) << c.name;
        for (const auto& pieces : Cuttings(c.bytes)) {
            const TDecoded decoded = Decoded(encoding, pieces);
            EXPECT_TRUE(decoded.ok) << c.name << " cut " << Shown(pieces);
            EXPECT_EQ(decoded.text, c.text) << c.name << " cut " << Shown(pieces);
        }
    }
}

// Bytes are handed on as the pieces fed, not copied.
TEST(TTextDecoder, HandsOnBytesUncopied)
{
    const AnsiString bytes = "plain\r\ntext";
    const char* given = nullptr;
    TTextDecoder decoder(TEncoding(), [&](std::string_view piece) { given = piece.data(); });
    EXPECT_TRUE(decoder.Feed(bytes));
    // Equal addresses, not equal text, show that the sink was given the caller's own storage.
    EXPECT_EQ(given, bytes.data());
}

// What does not decode, or would not be written back the same, fails for
// every cutting (TEncoding::Read then reads the file as bytes), and nothing
// more is handed on once it has.
TEST(TTextDecoder, FailsForEveryCuttingWhereTheWholeDoesNotConvertBack)
{
    const std::unique_ptr<TLegacyCodec> ascii = TLegacyCodec::Named("us-ascii");
    const std::unique_ptr<TLegacyCodec> windowsJapanese = TLegacyCodec::Named("cp932");
    ASSERT_TRUE(ascii && windowsJapanese);
    // The mark alone settles the kind, so the encoding is made apart from the faulty bytes it is
    // to fail on.
    const TEncoding utf16Le = TEncoding::Of("\xff\xfe", nullptr);
    const TEncoding utf16Be = TEncoding::Of("\xfe\xff", nullptr);
    // Some faults show at once, such as DC00 with no high surrogate before it. Others show only
    // when no more comes: in FF FE 61 00 62 the last byte is half a unit, which a further piece
    // could still complete, so Finish has to report it.
    const struct {
        const char* name;
        TEncoding encoding;
        AnsiString bytes;
    } cases[] = {
        // clang-format off
        {"a byte the encoding lacks", TEncoding::Of("caf\xe9", ascii.get()), "caf\xe9 ok"},
        {"a character that is written back otherwise", TEncoding::Of("\xed\x40", windowsJapanese.get()), "ab\xed\x40"},
        {"a lead byte at the end", TEncoding::Of("\x93", Japanese.get()), "ab\x93"},
        {"utf-16 odd length", utf16Le, "\xff\xfe" "a\0b"s},
        {"utf-16 lone low surrogate", utf16Be, "\xfe\xff\0a\xdc\x00\0b"s},
        {"utf-16 high surrogate before a letter", utf16Le, "\xff\xfe\x3d\xd8" "a\0"s},
        {"utf-16 high surrogate at the end", utf16Be, "\xfe\xff\0a\xd8\x3d"s},
        // clang-format on
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.encoding.Converts()) << c.name;
        AnsiString text;
        // Read on the whole must fall back as well, so that pieces and whole agree on what fails.
        EXPECT_EQ(TEncoding::Read(c.bytes, c.encoding.Codec(), text).Converts(), false) << c.name;
        for (const auto& pieces : Cuttings(c.bytes)) {
            const TDecoded decoded = Decoded(c.encoding, pieces);
            EXPECT_FALSE(decoded.ok) << c.name << " cut " << Shown(pieces);
            EXPECT_FALSE(decoded.givenAfterFailing) << c.name << " cut " << Shown(pieces);
        }
    }
}

} // namespace
