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
    TBreakKinds& FKinds;
    TPieceSink FSink;
    // For each kind, its bytes, and whether they are an LF or CR LF.
    std::string_view FBytes[4];
    bool FLf[4];
    bool FCrLf[4];
    // A piece's text unfolded, written into it; its size is its room.
    AnsiString FUnfolded;
};
