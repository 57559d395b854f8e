/*
 * Turns UTF-8 pieces into a file's bytes, the counterpart of the decoder. Feed and Finish share
 * Convert, which forwards raw kinds untouched and otherwise collects a piece's bytes in FBytes,
 * giving them to the sink only if Converted succeeded. After a failure FFailed makes later calls
 * return false.
 */
#include "text/TextEncoder.h"

#include "text/Unicode.h"

#include <utility>

TTextEncoder::TTextEncoder(const TEncoding& encoding, TPieceSink sink) : FKind(encoding.Kind()), FSink(std::move(sink))
{
    if (FKind != TEncoding::TKind::Legacy) return;
    FEncoder = encoding.Codec()->Encoder();
    FFailed = !FEncoder;
}

bool TTextEncoder::Feed(std::string_view text) { return Convert(text, false); }

bool TTextEncoder::Finish() { return Convert({}, true); }

bool TTextEncoder::Convert(std::string_view text, bool last)
{
    if (FFailed) return false;
    if (FKind == TEncoding::TKind::Bytes || FKind == TEncoding::TKind::Binary) {
        if (!text.empty()) FSink(text);
        return true;
    }
    FBytes.clear();
    if (!Converted(text, last)) {
        FFailed = true;
        return false;
    }
    if (!FBytes.empty()) FSink(FBytes);
    return true;
}

// The bytes of text in FBytes.
bool TTextEncoder::Converted(std::string_view text, bool last)
{
    if (FKind == TEncoding::TKind::Legacy) return FEncoder->Convert(text, FBytes, last);
    const bool bigEndian = FKind == TEncoding::TKind::Utf16Be;
    // Written before the text is looked at, so Finish without any Feed still yields the two mark
    // bytes. The assign loses nothing, as Convert has just cleared FBytes.
    if (!FMarkGiven) {
        FBytes.assign(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
        FMarkGiven = true;
    }
    const std::string_view completed = FCarry.Complete(text);
    return Utf8ToUtf16(completed, bigEndian, FBytes) && Utf8ToUtf16(FCarry.Cut(text), bigEndian, FBytes) &&
           !(last && FCarry.Holds());
}
