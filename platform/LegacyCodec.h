#pragma once

#include "platform/AnsiString.h"

#include <memory>
#include <string_view>

// A legacy encoding of text, one of the code pages that files written before
// UTF-8 are in (windows-1252, shift_jis...): the system's own converter (iconv
// on Linux, the code page calls on Windows) between it and UTF-8, in which the
// program matches. Its calls may be made on any thread.
class TLegacyCodec {
public:
    virtual ~TLegacyCodec() = default;

    // The name it goes by in the dry run's lines ("windows-1252").
    virtual const AnsiString& Name() const = 0;

    // Appends bytes, in this encoding, to text as UTF-8; false where a byte or
    // a sequence of them stands for no character in it.
    virtual bool Decode(std::string_view bytes, AnsiString& text) const = 0;

    // Appends text (valid UTF-8) to bytes in this encoding; false where a
    // character has no encoding in it. Never substitutes a lookalike.
    virtual bool Encode(std::string_view text, AnsiString& bytes) const = 0;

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
