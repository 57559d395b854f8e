#include "engine/ReplaceStream.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t npos = std::string_view::npos;

} // namespace

TReplaceStream::TReplaceStream(std::string_view oldPattern, std::string_view newPattern, TResultSink sink,
                               std::size_t noneBefore, TBreakKinds* kinds, TChangeSink changes)
    : FOld(oldPattern), FSink(std::move(sink)),
      FTracker(changes ? std::optional<TChangeTracker>(std::in_place, std::move(changes)) : std::nullopt),
      FText(oldPattern, newPattern, kinds, FTracker ? &*FTracker : nullptr), FFrom(noneBefore)
{
}

void TReplaceStream::Feed(std::string_view piece)
{
    FText.SetPiece(piece);
    Run();
    // No occurrence starts before the end but for a reach, where the next
    // search starts, so the passes left change nothing more than a reach a
    // pass before it.
    const std::size_t size = FText.Size();
    FFrom = std::max(FFrom, size >= Reach() ? size - Reach() : 0);
    const std::size_t back = FCapped ? 0 : (MaxReplacePasses - FCount.made) * Reach();
    if (FFrom > back) FText.Give(std::min(size, FFrom - back), FSink);
    FText.Absorb();
}

void TReplaceStream::Finish() { FText.Give(FText.Size(), FSink, true); }

void TReplaceStream::Run()
{
    if (FCapped) {
        // Only to tell that the cap stopped the passes with an occurrence left.
        if (!FCount.capReached && FText.Find(FFrom) != npos) FCount.capReached = true;
        return;
    }
    for (;;) {
        const std::size_t at = FText.Find(FFrom);
        if (at == npos) return;
        // This pass and those left change nothing more than a reach a pass
        // before at (and one reach to spare, where the next search starts).
        const std::size_t back = (MaxReplacePasses - FCount.made) * Reach();
        if (at > back) FText.Give(at - back, FSink);
        FFrom = FText.Replace(at);
        if (++FCount.made == MaxReplacePasses) {
            FCapped = true;
            FCount.capReached = FText.Find(FFrom) != npos;
            return;
        }
    }
}
