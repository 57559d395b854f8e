/*
 * Turns text that arrives in pieces into text whose breaks are all CR LF, and hands it to FSink.
 * Pieces may be cut anywhere, even inside a pair; Finish must follow the last Feed to give a CR
 * held back or a missing final break.
 */
#include "platform/LineBreakJoiner.h"

#include "platform/LineBreaks.h"

#include <utility>

namespace {

constexpr std::string_view CrLf("\r\n", 2);

} // namespace

TLineBreakJoiner::TLineBreakJoiner(TPieceSink sink) : FSink(std::move(sink)) {}

void TLineBreakJoiner::Feed(std::string_view piece)
{
    if (piece.empty()) return;
    FFed += piece.size();
    FEndsWithBreak = EndsWithBreak(piece);
    if (FPendingCr) {
        // The CR that ended the last piece, alone or with the LF that starts this one.
        FPendingCr = false;
        Give(CrLf);
        if (piece.front() == '\n') piece.remove_prefix(1);
    }
    // Held back, as the next piece may start with its LF: "a\r" then "\nb" gives "a", one CR LF,
    // "b".
    if (!piece.empty() && piece.back() == '\r') {
        FPendingCr = true;
        piece.remove_suffix(1);
    }
    if (piece.empty()) return;
    const std::size_t lone = LoneBreaks(piece.data(), piece.data() + piece.size());
    if (lone == 0) {
        Give(piece);
        return;
    }
    FRebuilt.clear();
    FRebuilt.reserve(piece.size() + lone);
    AppendCrLf(piece, FRebuilt);
    Give(FRebuilt);
}

void TLineBreakJoiner::Finish()
{
    if (FPendingCr || (FFed != 0 && !FEndsWithBreak)) Give(CrLf);
    FPendingCr = false;
    FEndsWithBreak = true;
}

void TLineBreakJoiner::Give(std::string_view piece)
{
    FGiven += piece.size();
    FSink(piece);
}
