#pragma once

#include "text/AnsiString.h"

#include <memory>
#include <string_view>

// A legacy encoding of text, one of the code pages that files written before
// UTF-8 are in (windows-1252, shift_jis...): the system's own converter (iconv
// on Linux, the code page calls on Windows) between it and UTF-8, in which the
// program matches. Its calls may be made on any thread.
class TLegacyCodec {
public:
    // One conversion, one way, of a text given in pieces cut anywhere: what a
    // piece's end cuts short is kept for the next piece, and the pieces
    // converted, joined, are the whole text converted. On Windows the
    // stateful code pages and those of characters longer than two bytes keep
    // all of it until the end. Used by one thread at a time.
    class TConverter {
    public:
        virtual ~TConverter() = default;

        // Appends in, the next piece, converted to out, and with last set ends
        // the text (a shift state back to its start, what was kept converted
        // or refused). False where a character stands for none in the other
        // encoding, would become only a substitute, or is cut short by the
        // end; the converter is of no further use then.
        virtual bool Convert(std::string_view in, AnsiString& out, bool last) = 0;
    };

    virtual ~TLegacyCodec() = default;

    // The name it goes by in the dry run's lines ("windows-1252").
    virtual const AnsiString& Name() const = 0;

    // A converter from this encoding to UTF-8, to be used while the codec
    // lives; null where the system has no room for one.
    virtual std::unique_ptr<TConverter> Decoder() const = 0;

    // A converter from UTF-8 (valid UTF-8, in pieces cut anywhere) to this
    // encoding, which never substitutes a lookalike, to be used while the
    // codec lives; null where the system has no room for one.
    virtual std::unique_ptr<TConverter> Encoder() const = 0;

    // Appends bytes, a whole text in this encoding, to text as UTF-8; false
    // where a byte or a sequence of them stands for no character in it.
    bool Decode(std::string_view bytes, AnsiString& text) const;

    // Appends text (valid UTF-8), a whole text, to bytes in this encoding;
    // false where a character has no encoding in it. Never substitutes a
    // lookalike.
    bool Encode(std::string_view text, AnsiString& bytes) const;

    // The encoding called name: on Linux any name iconv knows (latin1,
    // windows-1252, shift_jis...); on Windows a code page by its usual name or
    // number (windows-1252, cp850, 1252, latin1, shift_jis...). Null where the
    // system knows none by that name.
    static std::unique_ptr<TLegacyCodec> Named(const AnsiString& name);

    // The system's own legacy encoding, in which its programs save text by
    // default: on Windows the ANSI code page (GetACP), none where that is
    // UTF-8; none on Linux, whose text is UTF-8. Lives as long as the program.
    static const TLegacyCodec* System();
};
