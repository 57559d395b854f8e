#pragma once

#include "text/AnsiString.h"
#include "text/CharacterCarry.h"
#include "text/Encoding.h"
#include "text/LegacyCodec.h"
#include "text/PieceSink.h"

#include <memory>
#include <string_view>

// A file's bytes, given in pieces cut anywhere, as the UTF-8 text that is
// matched: the pieces handed on, joined, are the text TEncoding::Read gives
// for the whole file. Bytes and binary data go on as they are, UTF-16 without
// its byte order mark and converted, legacy text converted and checked to
// convert back to exactly the bytes it came from.
class TTextDecoder {
public:
    // Hands the text of bytes in encoding (as TEncoding::Of or Read found it)
    // to sink.
    TTextDecoder(const TEncoding& encoding, TPieceSink sink);

    // Takes the next piece of the bytes and hands on its text: for bytes the
    // piece itself, no copy. False where they are not well-formed UTF-16, or
    // legacy bytes that stand for no character or would not come back the
    // same (the file is then read as bytes); nothing is handed on then, nor
    // after.
    bool Feed(std::string_view bytes);

    // Hands on the rest, once after the last piece; false where the bytes end
    // inside a character (or as Feed).
    bool Finish();

private:
    bool Convert(std::string_view bytes, bool last);
    bool Converted(std::string_view bytes, bool last);
    bool ComesBack(std::string_view bytes);

    TEncoding::TKind FKind;
    TPieceSink FSink;
    // UTF-16: the byte order mark's bytes still to pass over.
    std::size_t FMarkLeft = 2;
    TCharacterCarry FCarry;
    std::unique_ptr<TLegacyCodec::TConverter> FDecoder;
    std::unique_ptr<TLegacyCodec::TConverter> FEncoder;
    // A piece's text; and what it gives converted back.
    AnsiString FText;
    AnsiString FBack;
    // Legacy bytes not yet compared with what their text converts back to:
    // what the decoder keeps of a piece's end.
    AnsiString FUncompared;
    bool FFailed = false;
};
