#pragma once

#include "text/CharacterCarry.h"
#include "text/Encoding.h"

#include <cstddef>
#include <string_view>

class TLegacyCodec;

// TEncoding::Of for a file's bytes given in pieces cut anywhere: Finish gives
// what Of gives for all of them joined. Decodes nothing: a search for NUL
// and, where a legacy encoding is given, the UTF-8 check, which passes ASCII
// a word at a time (UTF-16 is checked four units at a time).
class TEncodingScan {
public:
    // legacy, where given, is the encoding of text that holds no NUL and is
    // not valid UTF-8 (see TEncoding::Of); without it UTF-8 is not checked.
    explicit TEncodingScan(const TLegacyCodec* legacy);

    // Takes the next piece of the bytes. Does nothing once Binary.
    void Feed(std::string_view piece);

    // Whether the bytes so far make the file binary whatever follows (a NUL
    // outside UTF-16, a UTF-32 mark, UTF-16 that is already not well-formed),
    // so that the caller may stop reading.
    bool Binary() const { return FState == TState::Binary; }

    // What the bytes are, once after the last piece.
    TEncoding Finish();

private:
    enum class TState {
        // Fewer bytes than decide between the byte order marks.
        Start,
        Text,
        Utf16Le,
        Utf16Be,
        Binary,
    };

    void Decide(bool last);
    void Scan(std::string_view piece);

    const TLegacyCodec* FLegacy;
    TState FState = TState::Start;
    char FHead[4] = {};
    std::size_t FHeadSize = 0;
    // Where a UTF-8 sequence or a UTF-16 character is cut between pieces.
    TCharacterCarry FCarry{TCharacterCarry::TForm::Utf8};
    bool FValidUtf8 = true;
};
