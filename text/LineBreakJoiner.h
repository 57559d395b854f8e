#pragma once

#include "text/AnsiString.h"
#include "text/PieceSink.h"

#include <cstdint>
#include <string_view>

// The line list's joined form (TStringList::SetText, then Text()) of a text
// given in pieces cut anywhere: every CR LF, lone CR and lone LF handed on as
// CR LF, and a CR LF after the last line. The pieces handed on, joined, are
// that text whatever the cutting.
class TLineBreakJoiner {
public:
    // Hands the joined text to sink.
    explicit TLineBreakJoiner(TPieceSink sink);

    // Takes the next piece and hands on what is settled: a piece without lone
    // breaks as a view of piece itself, no copy; one with them rebuilt. A CR
    // at its end waits for the next piece, which may start with its LF.
    void Feed(std::string_view piece);

    // Hands on the rest, once after the last piece: a CR that waited as CR LF,
    // and a CR LF where the text does not end with a break (nothing for an
    // empty text).
    void Finish();

    // After Finish: whether the joined text differs from the bytes fed, that
    // is whether they were not in the joined form already.
    bool Changed() const { return FGiven != FFed; }

    // Bytes taken and handed on so far.
    std::uint64_t Fed() const { return FFed; }
    std::uint64_t Given() const { return FGiven; }

private:
    void Give(std::string_view piece);

    TPieceSink FSink;
    // A piece's text with its lone breaks made CR LF, written into it; its
    // size is its room.
    AnsiString FRebuilt;
    bool FPendingCr = false;
    bool FEndsWithBreak = false;
    std::uint64_t FFed = 0;
    std::uint64_t FGiven = 0;
};
