#pragma once

#include "text/LegacyCodec.h"

// How a run reads the contents of its files (see TEncoding).
struct TReadRules {
    // Every file as bytes, binary data and UTF-16 included, as the line list
    // has always read them: for those who mean to patch bytes.
    bool bytes = false;
    // The encoding of text that holds no NUL and is not valid UTF-8: by
    // default the system's own (none on Linux).
    const TLegacyCodec* legacy = TLegacyCodec::System();
};
