/*
 * Classifies a file's bytes, turns them into UTF-8 and back, and tells which texts the encoding
 * can hold. Read classifies through Of first and decodes only a kind that converts; Encode is the
 * way back.
 */
#include "text/Encoding.h"

#include "text/EncodingScan.h"
#include "text/LegacyCodec.h"
#include "text/TextDecoder.h"
#include "text/TextEncoder.h"
#include "text/Unicode.h"

// A whole file is the one-piece case of the streaming stages, which hold the
// rules.

TEncoding TEncoding::Of(std::string_view bytes, const TLegacyCodec* legacy)
{
    TEncodingScan scan(legacy);
    scan.Feed(bytes);
    return scan.Finish();
}

TEncoding TEncoding::Read(std::string_view bytes, const TLegacyCodec* legacy, AnsiString& text)
{
    text.clear();
    const TEncoding encoding = Of(bytes, legacy);
    if (!encoding.Converts()) return encoding;
    TTextDecoder decoder(encoding, [&text](std::string_view piece) { text.append(piece); });
    if (decoder.Feed(bytes) && decoder.Finish()) return encoding;
    // The decoder may have appended text before it failed, so that is dropped and the file counts
    // as bytes.
    text.clear();
    return {};
}

AnsiString TEncoding::Name() const
{
    switch (FKind) {
    case TKind::Binary:
        return "binary";
    case TKind::Utf16Le:
        return "UTF-16 LE";
    case TKind::Utf16Be:
        return "UTF-16 BE";
    case TKind::Legacy:
        return FCodec->Name();
    case TKind::Bytes:
        break;
    }
    return {};
}

bool TEncoding::Takes(std::string_view text) const
{
    if (!Converts()) return true;
    if (!IsValidUtf8(text)) return false;
    if (FKind != TKind::Legacy) return true;
    AnsiString bytes, back;
    // Encoding without an error is not enough: the round trip also refuses a text that comes back
    // as other characters.
    return FCodec->Encode(text, bytes) && FCodec->Decode(bytes, back) && back == text;
}

bool TEncoding::Encode(std::string_view text, AnsiString& bytes) const
{
    bytes.clear();
    TTextEncoder encoder(*this, [&bytes](std::string_view piece) { bytes.append(piece); });
    // On false, bytes may already hold the part encoded before the failure.
    return encoder.Feed(text) && encoder.Finish();
}
