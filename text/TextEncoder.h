#pragma once

#include "text/AnsiString.h"
#include "text/CharacterCarry.h"
#include "text/Encoding.h"
#include "text/LegacyCodec.h"
#include "text/PieceSink.h"

#include <memory>
#include <string_view>

// UTF-8 text, given in pieces cut anywhere (inside a character too), as a
// file's bytes in its encoding: the pieces handed on, joined, are what
// TEncoding::Encode gives for the whole text. Bytes go on as they are, UTF-16
// after its byte order mark, legacy text through the encoding's converter.
class TTextEncoder {
public:
    // Hands text's bytes in encoding to sink.
    TTextEncoder(const TEncoding& encoding, TPieceSink sink);

    // Takes the next piece of the text and hands on its bytes: for bytes the
    // piece itself, no copy; for UTF-16 the mark first. False where a
    // character has no encoding here, or for UTF-16 the text is not valid
    // UTF-8; nothing is handed on then, nor after.
    bool Feed(std::string_view text);

    // Hands on the rest, once after the last piece (for UTF-16 the mark
    // alone where the text was empty); false where the text ends inside a
    // character (or as Feed).
    bool Finish();

private:
    bool Convert(std::string_view text, bool last);
    bool Converted(std::string_view text, bool last);

    TEncoding::TKind FKind;
    TPieceSink FSink;
    bool FMarkGiven = false;
    TCharacterCarry FCarry{TCharacterCarry::TForm::Utf8};
    std::unique_ptr<TLegacyCodec::TConverter> FEncoder;
    // A piece's bytes.
    AnsiString FBytes;
    bool FFailed = false;
};
