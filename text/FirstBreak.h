#pragma once

#include <string_view>

// The first line break of a text given in pieces cut anywhere: CR LF, a lone
// LF or a lone CR, as its bytes.
class TFirstBreak {
public:
    // Looks at the next piece, until the first break is known.
    void Feed(std::string_view text);

    // The text has ended: a CR that ended it is a lone one.
    void Finish();

    // Whether the first break is known: found, or the text ended without one.
    bool Known() const { return FKnown; }

    // Its bytes, once known; empty where the text has none.
    std::string_view Bytes() const { return FBytes; }

private:
    bool FKnown = false;
    // A CR ended the text so far: its break is known with the next byte.
    bool FPendingCr = false;
    std::string_view FBytes;
};
