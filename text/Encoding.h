#pragma once

#include "text/AnsiString.h"

#include <string_view>

class TLegacyCodec;

// How a file's bytes are read as text, decided from what they hold: as bytes,
// matched as they are (UTF-8, with or without its mark, and ASCII); as
// UTF-16 with its byte order mark; in a legacy encoding; or not at all,
// because they are binary data, which a rewrite meant for text would damage.
class TEncoding {
public:
    enum class TKind {
        Bytes,
        // A NUL byte, a UTF-32 byte order mark, or a UTF-16 one before what is
        // not well-formed UTF-16: never rewritten.
        Binary,
        Utf16Le,
        Utf16Be,
        // No NUL and not valid UTF-8: in the legacy encoding that was asked for.
        Legacy,
    };

    // Bytes, matched as they are.
    TEncoding() = default;

    // What bytes, a whole file's content, are. legacy, where given, is the
    // encoding of text that holds no NUL and is not valid UTF-8; without it
    // such text is bytes. Decodes nothing, and may be asked on any thread.
    static TEncoding Of(std::string_view bytes, const TLegacyCodec* legacy);

    // Of, and for UTF-16 and legacy text the characters as UTF-8 in text
    // (without the byte order mark). Legacy text that does not convert, or
    // would not convert back to the same bytes, is read as bytes after all.
    static TEncoding Read(std::string_view bytes, const TLegacyCodec* legacy, AnsiString& text);

    TKind Kind() const { return FKind; }

    // Whether the file's text is matched as UTF-8 converted from its bytes
    // (UTF-16 and legacy text), and so written back through Encode.
    bool Converts() const { return FKind == TKind::Utf16Le || FKind == TKind::Utf16Be || FKind == TKind::Legacy; }

    // The encoding as the dry run names it: "UTF-16 LE", "UTF-16 BE", the
    // legacy encoding's name, "binary"; empty for bytes.
    AnsiString Name() const;

    // Whether text, as the user typed it (UTF-8), can be matched in a file of
    // this encoding and written into it: any text in bytes; valid UTF-8 in
    // UTF-16; valid UTF-8 that the legacy encoding holds and gives back the
    // same in legacy text.
    bool Takes(std::string_view text) const;

    // text in this encoding, the byte order mark first for UTF-16, for a
    // text made of what Read gave and of texts this encoding Takes. False
    // where a character has no encoding here (nothing else gives that).
    bool Encode(std::string_view text, AnsiString& bytes) const;

    // The legacy encoding of legacy text; null for the other kinds.
    const TLegacyCodec* Codec() const { return FCodec; }

private:
    friend class TEncodingScan;

    TEncoding(TKind kind, const TLegacyCodec* codec) : FKind(kind), FCodec(codec) {}

    TKind FKind = TKind::Bytes;
    const TLegacyCodec* FCodec = nullptr;
};
