#pragma once

#include "text/AnsiString.h"
#include "text/BreakKinds.h"
#include "text/PieceSink.h"

#include <string_view>

// A folded text (see TLineBreakFolder), given in pieces, handed on with each
// LF written as the break its kind says: the bytes it had, or brought for one
// that a replacement brought. Each kind is taken off kinds as its LF goes.
class TLineBreakUnfolder {
public:
    // kinds must hold the kinds of the LFs to come, in order; brought (which
    // must outlive the object) is what a brought break is written as.
    TLineBreakUnfolder(TBreakKinds& kinds, std::string_view brought, TPieceSink sink);

    // Hands on piece unfolded: as a view of piece itself, no copy, where each
    // of its LFs stands for an LF.
    void Feed(std::string_view piece);

private:
    std::string_view BytesOf(char kind) const;

    TBreakKinds& FKinds;
    std::string_view FBrought;
    TPieceSink FSink;
    // A piece's text with every LF made CR LF, written into it; its size is
    // its room.
    AnsiString FUnfolded;
    // A piece's text unfolded, breaks of several kinds.
    AnsiString FMixed;
};
