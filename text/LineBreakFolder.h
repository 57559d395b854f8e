#pragma once

#include "text/AnsiString.h"
#include "text/BreakKinds.h"
#include "text/PieceSink.h"

#include <string_view>

// A text given in pieces cut anywhere, handed on folded: each line break
// (CR LF, a lone LF, a lone CR) as one LF, so that any break matches any
// other, with what each one was appended to its kinds. Nothing else changes,
// and no break is added or taken away.
class TLineBreakFolder {
public:
    // Hands the folded text to sink; kinds, where given, gets each break's
    // kind before the piece that holds it is handed on (a search needs none).
    TLineBreakFolder(TBreakKinds* kinds, TPieceSink sink);

    // Takes the next piece and hands on what is settled: a piece without a
    // CR as a view of piece itself, no copy. A CR at its end waits for the
    // next piece, which may start with its LF.
    void Feed(std::string_view piece);

    // Hands on a CR that waited, as a lone CR; once after the last piece.
    void Finish();

private:
    void Break(TBreakKinds::TKind kind);

    TBreakKinds* FKinds;
    TPieceSink FSink;
    // A piece's text with its CRs folded, written into it; its size is its room.
    AnsiString FFolded;
    // The kinds of a piece's breaks, written into it; its size is its room.
    AnsiString FPieceKinds;
    bool FPendingCr = false;
};
