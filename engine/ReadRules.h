#pragma once

#include "text/LegacyCodec.h"

// How a rewritten file's line breaks come out.
enum class TLineEnds {
    // Each break as it was (CR LF, LF or a lone CR), none added; a break that
    // the replacement brings as the file's first one. Any break matches any
    // other.
    Keep,
    // Every line ended by CR LF, the last one too, its backup alike: the
    // line list's form, and the line end of Windows.
    CrLf,
};

// Each system's own: CR LF where it is the line end, kept breaks elsewhere,
// where CR LF would damage scripts and sources.
#if defined(_WIN32)
inline constexpr TLineEnds SystemLineEnds = TLineEnds::CrLf;
#else
inline constexpr TLineEnds SystemLineEnds = TLineEnds::Keep;
#endif

// How a run reads the contents of its files (see TEncoding), and writes
// their line breaks back.
struct TReadRules {
    // Every file as bytes, binary data and UTF-16 included, as the line list
    // has always read them: for those who mean to patch bytes.
    bool bytes = false;
    // The encoding of text that holds no NUL and is not valid UTF-8: by
    // default the system's own (none on Linux).
    const TLegacyCodec* legacy = TLegacyCodec::System();
    TLineEnds lineEnds = SystemLineEnds;
};
