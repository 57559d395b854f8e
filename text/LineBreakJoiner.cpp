#include "text/LineBreakJoiner.h"

#include "text/LineBreaks.h"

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
    if (!piece.empty() && piece.back() == '\r') {
        FPendingCr = true;
        piece.remove_suffix(1);
    }
    if (piece.empty()) return;
    if (!HasLoneBreak(piece.data(), piece.data() + piece.size())) {
        Give(piece);
        return;
    }
    // Grown, never shrunk: filled again for every piece of an LF file.
    if (FRebuilt.size() < 2 * piece.size() + 16) FRebuilt.resize(2 * piece.size() + 16);
    Give(std::string_view(FRebuilt.data(), WriteCrLf(piece, FRebuilt.data())));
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
