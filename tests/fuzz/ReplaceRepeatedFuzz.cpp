// ReplaceRepeated against the literal pass algorithm on any input, whole and
// in small pieces, the line breaks of its result where KeepsLineBreaks
// promises them, and the passes with line ends kept against their rules.
//
// Input: one byte with the search text's length (mod 8), one with the
// replacement's (mod 8), then the search text, the replacement and the text.
#include "reference/LiteralKeptLineEnds.h"
#include "reference/LiteralReplaceRepeated.h"
#include "reference/ReplaceInPieces.h"
#include "text/StringList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t oldLength = data[0] % 8;
    const std::size_t newLength = data[1] % 8;
    if (size < 2 + oldLength + newLength) return 0;
    const char* p = reinterpret_cast<const char*>(data) + 2;
    const AnsiString oldPattern(p, oldLength);
    const AnsiString newPattern(p + oldLength, newLength);
    const AnsiString text(p + oldLength + newLength, size - 2 - oldLength - newLength);
    // The literal form copies the whole text on each of up to 1000 passes.
    if (text.size() > 4096) return 0;

    const AnsiString expected = LiteralReplaceRepeated(text, oldPattern, newPattern);
    const AnsiString actual = ReplaceRepeated(text, oldPattern, newPattern);
    if (actual != expected) {
        std::fprintf(stderr, "ReplaceRepeated gave %zu bytes, the literal passes %zu\n", actual.size(),
                     expected.size());
        std::abort();
    }

    const std::optional<AnsiString> found = ReplaceRepeatedIfFound(text, oldPattern, newPattern);
    if (found.has_value() != (AnsiPos(oldPattern, text) > 0) || (found && *found != expected)) {
        std::fprintf(stderr, "ReplaceRepeatedIfFound disagrees with the search or the passes\n");
        std::abort();
    }
    AnsiString given;
    const bool into =
        ReplaceRepeatedInto(text, oldPattern, newPattern, [&](std::string_view piece) { given.append(piece); });
    if (into != found.has_value() || (into && given != expected)) {
        std::fprintf(stderr, "ReplaceRepeatedInto gave other pieces than the passes' result\n");
        std::abort();
    }
    // As a file read in pieces, the size taken from the search text's length byte.
    const std::size_t pieceSize = 1 + data[0] / 8 % 16;
    if (ReplaceInPieces(text, oldPattern, newPattern, pieceSize, data[1] & 0x80) != expected) {
        std::fprintf(stderr, "The passes over pieces of %zu bytes disagree with the literal passes\n", pieceSize);
        std::abort();
    }

    // On the text's lines, as a loaded file holds them: a replacement that
    // KeepsLineBreaks must leave every break CR LF.
    TStringList lines;
    lines.SetText(text);
    if (KeepsLineBreaks(oldPattern, newPattern) &&
        !TStringList::BreaksAreCrLf(ReplaceRepeated(lines.Text(), oldPattern, newPattern))) {
        std::fprintf(stderr, "KeepsLineBreaks held, yet the result has a lone CR or LF\n");
        std::abort();
    }

    // With line ends kept, in the same pieces: each break keeps its bytes.
    if (KeptInPieces(text, oldPattern, newPattern, pieceSize) !=
        LiteralKeptReplace(text, oldPattern, newPattern, "\n")) {
        std::fprintf(stderr, "The passes with line ends kept disagree with their rules\n");
        std::abort();
    }
    return 0;
}
