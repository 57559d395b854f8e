/*
 * Turns a file's bytes into UTF-8 piece by piece and pushes the text into the sink. Feed and
 * Finish both run through Convert, which passes raw kinds straight on and otherwise has Converted
 * fill FText, handed on only once the whole piece has succeeded. A failure sets FFailed, and later
 * calls then return false at once.
 */
#include "text/TextDecoder.h"

#include "text/Unicode.h"

#include <algorithm>
#include <utility>

namespace {

TCharacterCarry::TForm FormOf(TEncoding::TKind kind)
{
    return kind == TEncoding::TKind::Utf16Be ? TCharacterCarry::TForm::Utf16Be : TCharacterCarry::TForm::Utf16Le;
}

} // namespace

TTextDecoder::TTextDecoder(const TEncoding& encoding, TPieceSink sink)
    : FKind(encoding.Kind()), FSink(std::move(sink)), FCarry(FormOf(encoding.Kind()))
{
    if (FKind != TEncoding::TKind::Legacy) return;
    FDecoder = encoding.Codec()->Decoder();
    FEncoder = encoding.Codec()->Encoder();
    FFailed = !FDecoder || !FEncoder;
}

bool TTextDecoder::Feed(std::string_view bytes) { return Convert(bytes, false); }

bool TTextDecoder::Finish() { return Convert({}, true); }

bool TTextDecoder::Convert(std::string_view bytes, bool last)
{
    if (FFailed) return false;
    if (FKind == TEncoding::TKind::Bytes || FKind == TEncoding::TKind::Binary) {
        if (!bytes.empty()) FSink(bytes);
        return true;
    }
    FText.clear();
    if (!Converted(bytes, last)) {
        FFailed = true;
        return false;
    }
    if (!FText.empty()) FSink(FText);
    return true;
}

// The text of bytes in FText.
bool TTextDecoder::Converted(std::string_view bytes, bool last)
{
    if (FKind == TEncoding::TKind::Legacy) {
        FBack.clear();
        // The order matters: FBack is made from the FText that the decoder has just filled. Bytes
        // still in FUncompared at the end were never reproduced, so they count as a failure.
        return FDecoder->Convert(bytes, FText, last) && FEncoder->Convert(FText, FBack, last) && ComesBack(bytes) &&
               (!last || FUncompared.empty());
    }
    // The mark may itself be split: a first piece of 1 byte leaves FMarkLeft at 1, and the next
    // piece loses its first byte.
    const std::size_t mark = std::min(FMarkLeft, bytes.size());
    FMarkLeft -= mark;
    bytes.remove_prefix(mark);
    const bool bigEndian = FKind == TEncoding::TKind::Utf16Be;
    const std::string_view completed = FCarry.Complete(bytes);
    return Utf16ToUtf8(completed, bigEndian, &FText) && Utf16ToUtf8(FCarry.Cut(bytes), bigEndian, &FText) &&
           !(last && FCarry.Holds());
}

// Whether FBack, the text converted back, goes on with the bytes fed so far
// from where the last piece's comparison ended: first the bytes not compared
// then, then the new ones. What it does not reach yet waits in FUncompared.
bool TTextDecoder::ComesBack(std::string_view bytes)
{
    std::string_view back = FBack;
    // With "a" held, "bc" fed and "ab" back, held is 1, the remaining "b" matches the start of
    // "bc", and "c" waits.
    const std::size_t held = std::min(back.size(), FUncompared.size());
    if (back.substr(0, held) != std::string_view(FUncompared).substr(0, held)) return false;
    back.remove_prefix(held);
    if (held < FUncompared.size()) {
        FUncompared.erase(0, held);
        FUncompared.append(bytes);
        return true;
    }
    if (back.size() > bytes.size() || bytes.substr(0, back.size()) != back) return false;
    FUncompared.assign(bytes.substr(back.size()));
    return true;
}
