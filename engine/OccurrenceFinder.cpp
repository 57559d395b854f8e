#include "engine/OccurrenceFinder.h"

#include <algorithm>

namespace {

constexpr std::size_t npos = std::string_view::npos;

} // namespace

TOccurrenceFinder::TOccurrenceFinder(std::string_view pattern) : FPattern(pattern), FText(pattern, {}) {}

bool TOccurrenceFinder::Feed(std::string_view piece)
{
    if (FFound != npos) return true;
    FText.SetPiece(piece);
    FFound = FText.Find(FFrom);
    if (FFound != npos) return true;
    // Only an occurrence that the next piece completes is left to find.
    const std::size_t size = FText.Size();
    FFrom = std::max(FFrom, size >= FPattern.size() - 1 ? size - (FPattern.size() - 1) : 0);
    FText.Give(FFrom, [](std::string_view) {});
    FText.Absorb();
    return false;
}
