#pragma once

#include <string_view>

// The first line break of a text given in pieces cut anywhere (CR LF, a lone
// LF or a lone CR, as its bytes), and whether every other break is of the
// same kind, told by scans at memory speed.
class TFirstBreak {
public:
    // Looks at the next piece.
    void Feed(std::string_view text);

    // The text has ended: a CR that ended it is a lone one.
    void Finish();

    // Whether the first break is known: found, or the text ended without one.
    bool Known() const { return FKnown; }

    // Its bytes, once known; empty where the text has none.
    std::string_view Bytes() const { return FBytes; }

    // Whether a break of another kind than the first came so far; once the
    // text has ended, whether it has breaks of more than one kind.
    bool Mixed() const { return FMixed; }

private:
    void Break(std::string_view bytes);

    bool FKnown = false;
    bool FMixed = false;
    // A CR ended the text so far: its kind is known with the next byte.
    bool FPendingCr = false;
    std::string_view FBytes;
};
