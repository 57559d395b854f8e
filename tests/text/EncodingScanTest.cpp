// What a file's bytes are, found from them in pieces: what TEncoding::Of
// finds for the whole, however they are cut, and binary as soon as it shows.
#include "text/EncodingScan.h"

#include "text/LegacyCodec.h"
#include "support/Cuttings.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::string_literals;

namespace {

using TKind = TEncoding::TKind;

// Named gives null for a name it does not know, which is why the test asserts this pointer before
// using it. The cases share this one object, and the codec an encoding reports is compared with it
// by address.
const std::unique_ptr<TLegacyCodec> Latin = TLegacyCodec::Named("windows-1252");

// Each case goes through every cutting piece by piece, then whole through Of and Read. With two
// high surrogates after a little-endian mark, bytes 5 and 6 are a second high where a low is due,
// so the scan must report binary at 6, although the low that follows would pair with the second.
TEST(TEncodingScan, FindsForEveryCuttingWhatTheWholeIsAndBinaryAsSoonAsItShows)
{
    ASSERT_TRUE(Latin);
    const struct {
        const char* name;
        AnsiString bytes;
        // Whether the scan is given Latin to fall back on. The same bytes can differ by it:
        // "caf\xe9" is Legacy with a codec and Bytes without one. Valid UTF-8 is Bytes either way.
        bool legacy;
        // The kind once all bytes are in. Binary with a binaryAt of 0 shows only at the end, as
        // with a mark followed by three bytes: the last unit could still have been completed.
        TKind kind;
        // How many bytes make the file binary whatever follows; 0 where only
        // the end does, or nothing.
        std::size_t binaryAt;
    } cases[] = {
        // clang-format off
        {"empty", "", true, TKind::Bytes, 0},
        {"ascii", "plain\r\n", true, TKind::Bytes, 0},
        {"utf-8 sequences of every length", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", true, TKind::Bytes, 0},
        {"utf-8 after a word of ascii", "ascii words\xc3\xa9", true, TKind::Bytes, 0},
        {"utf-8 with its mark", "\xef\xbb\xbf" "ok", true, TKind::Bytes, 0},
        {"nul first", "\0abc"s, false, TKind::Binary, 1},
        {"nul late in the file", "0123456789 a line of text \0 and more"s, true, TKind::Binary, 27},
        {"legacy text then a nul", "caf\xe9\0"s, true, TKind::Binary, 5},
        {"utf-16 le", "\xff\xfe" "a\0b\0"s, false, TKind::Utf16Le, 0},
        {"utf-16 be", "\xfe\xff\0a\0b"s, false, TKind::Utf16Be, 0},
        {"utf-16 le mark alone", "\xff\xfe", false, TKind::Utf16Le, 0},
        {"utf-16 be mark alone", "\xfe\xff", false, TKind::Utf16Be, 0},
        {"utf-16 le surrogate pair", "\xff\xfe\x3d\xd8\x00\xde"s, false, TKind::Utf16Le, 0},
        {"utf-16 be surrogate pairs", "\xfe\xff\xd8\x3d\xde\x00\xd8\x3d\xde\x01"s, false, TKind::Utf16Be, 0},
        {"utf-16 le low bytes that look like surrogates", "\xff\xfe\xd8\x00\xdc\x00\xd8\x01\xdf\x00"s, false, TKind::Utf16Le, 0},
        {"utf-16 be low bytes that look like surrogates", "\xfe\xff\x00\xd8\x00\xdc\x01\xd8\x00\xdf"s, false, TKind::Utf16Be, 0},
        {"utf-16 le pair among letters", "\xff\xfe" "a\0b\0c\0\x3d\xd8\x00\xde" "d\0e\0f\0"s, false, TKind::Utf16Le, 0},
        {"utf-16 le lone low surrogate after letters", "\xff\xfe" "a\0b\0c\0d\0e\0\x00\xdc"s, false, TKind::Binary, 14},
        {"utf-16 be lone low surrogate among letters", "\xfe\xff\0a\0b\0c\xdc\x00\0d\0e\0f"s, false, TKind::Binary, 10},
        {"utf-16 mark and one byte", "\xff\xfe\0"s, false, TKind::Binary, 0},
        {"utf-16 odd length", "\xff\xfe" "a\0b"s, false, TKind::Binary, 0},
        {"utf-16 high surrogate at the end", "\xfe\xff\0a\xd8\x3d"s, false, TKind::Binary, 0},
        {"utf-16 high surrogate before a letter", "\xff\xfe\x3d\xd8" "a\0"s, false, TKind::Binary, 6},
        {"utf-16 two high surrogates", "\xff\xfe\x3d\xd8\x3d\xd8\x00\xde"s, false, TKind::Binary, 6},
        {"utf-16 lone low surrogate", "\xfe\xff\xde\x00"s, false, TKind::Binary, 4},
        {"utf-16 lone low surrogate later", "\xff\xfe" "a\0\x00\xdc" "b\0"s, false, TKind::Binary, 6},
        {"utf-32 le mark", "\xff\xfe\0\0a\0\0\0"s, false, TKind::Binary, 4},
        {"utf-32 be mark", "\0\0\xfe\xff"s, false, TKind::Binary, 1},
        {"first byte of a mark alone", "\xff", true, TKind::Legacy, 0},
        {"first byte of a mark, no legacy encoding", "\xfe", false, TKind::Bytes, 0},
        {"first byte of a mark then text", "\xff" "abc", true, TKind::Legacy, 0},
        {"invalid utf-8 with a legacy encoding", "caf\xe9", true, TKind::Legacy, 0},
        {"invalid utf-8 without one", "caf\xe9", false, TKind::Bytes, 0},
        {"utf-8 cut short by the end", "ab\xe6\x97", true, TKind::Legacy, 0},
        {"utf-8 cut short by a letter", "\xe6\x97" "a", true, TKind::Legacy, 0},
        {"stray continuation byte", "ab\x97" "cd", true, TKind::Legacy, 0},
        {"overlong form", "a\xc0\xaf", true, TKind::Legacy, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        // A null codec stands for having no legacy encoding.
        const TLegacyCodec* legacy = c.legacy ? Latin.get() : nullptr;
        for (const auto& pieces : Cuttings(c.bytes)) {
            // A scan carries what it has seen from piece to piece, so every cutting starts a new
            // one.
            TEncodingScan scan(legacy);
            std::size_t fed = 0;
            for (const std::string_view piece : pieces) {
                scan.Feed(piece);
                fed += piece.size();
                // Checked after each piece and in both directions, so an answer that comes early
                // fails as a late one does. In "nul late in the file" the nul is byte 27: after 26
                // bytes the scan must still say no, from 27 on yes, and it may not go back on it.
                EXPECT_EQ(scan.Binary(), c.binaryAt != 0 && fed >= c.binaryAt)
                    << c.name << " cut " << Shown(pieces) << " after " << fed;
            }
            // Finish settles what was left open by the last piece: "ab\xe6\x97" ends inside a
            // three-byte sequence, which is invalid only because nothing more comes.
            const TEncoding encoding = scan.Finish();
            EXPECT_EQ(encoding.Kind(), c.kind) << c.name << " cut " << Shown(pieces);
            // Only a Legacy result names a codec, and it is the very one passed in; the other
            // kinds give null even when a codec was offered.
            EXPECT_EQ(encoding.Codec(), c.kind == TKind::Legacy ? legacy : nullptr) << c.name;
        }
        // The whole at once, as the read-ahead and whole-file callers decide.
        EXPECT_EQ(TEncoding::Of(c.bytes, legacy).Kind(), c.kind) << c.name;
        AnsiString text;
        // Read converts as well as decides, so its kind can differ from the scan's in the one way
        // allowed below.
        const TKind read = TEncoding::Read(c.bytes, legacy, text).Kind();
        // Legacy bytes that do not convert are read as bytes after all.
        EXPECT_TRUE(read == c.kind || (c.kind == TKind::Legacy && read == TKind::Bytes)) << c.name;
    }
}

} // namespace
