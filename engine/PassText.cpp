/*
 * Joins the bytes held in FOut and the unread rest of the piece into one text, so that searches
 * and edits work across the seam between them. A piece is set, Find and Replace alternate on it,
 * Give hands on what is settled, and Absorb moves the rest into FOut before the next piece. The
 * kinds of the breaks and the tracker are kept in step with each edit, which makes the order of
 * the steps in Replace and Give matter.
 */
#include "engine/PassText.h"

#include "engine/ChangeTracker.h"
#include "text/ByteSearch.h"
#include "text/LineBreaks.h"
#include "text/SysUtils.h"

#include <algorithm>

namespace {

constexpr std::size_t npos = std::string_view::npos;

} // namespace

// A match can start on the second half of a character only if the pattern's first byte can be a
// trail byte, so other patterns skip that check in FindIn.
TPassText::TPassText(std::string_view oldPattern, std::string_view newPattern, TBreakKinds* kinds,
                     TChangeTracker* tracker)
    : FOld(oldPattern), FNew(newPattern), FTracker(tracker),
      FMayFallInside(!oldPattern.empty() && IsTrailByte(static_cast<unsigned char>(oldPattern[0]))), FKinds(kinds),
      FOldBreaks(LfCount(oldPattern.data(), oldPattern.data() + oldPattern.size())),
      FNewBreaks(LfCount(newPattern.data(), newPattern.data() + newPattern.size()))
{
}

void TPassText::SetPiece(std::string_view piece)
{
    FSource = piece;
    FRest = 0;
    if (FTracker) FTracker->Fed(piece);
}

void TPassText::Absorb()
{
    FOut.append(FSource.substr(FRest));
    FSource = {};
    FRest = 0;
}

std::size_t TPassText::Find(std::size_t from) const
{
    // An empty search text occurs nowhere.
    if (FOld.empty()) return npos;
    const std::size_t m = FOld.size();
    const std::size_t end = OutEnd();
    if (from < end) {
        const std::size_t inOut = FindIn(FOut, from - FBase, npos, FBase);
        if (inOut != npos) return FBase + inOut;
        // An occurrence may start in what is held and end in the piece.
        const std::size_t t = std::max(from, end >= m - 1 ? end - (m - 1) : 0);
        if (t < end && FRest < FSource.size()) {
            // With m = 3 and end = 10, t is 8: the seam holds bytes 8 and 9 and two of the piece,
            // and the limit of 2 admits only starts at 8 or 9.
            AnsiString seam(FOut, t - FBase);
            seam.append(FSource.substr(FRest, m - 1));
            const std::size_t inSeam = FindIn(seam, 0, end - t, t);
            if (inSeam != npos) return t + inSeam;
        }
    }
    const std::size_t skip = from > end ? from - end : 0;
    const std::size_t inRest = FindIn(FSource.substr(FRest), skip, npos, end);
    return inRest == npos ? npos : end + inRest;
}

std::size_t TPassText::Replace(std::size_t at)
{
    if (at > OutEnd()) {
        const std::size_t unchanged = at - OutEnd();
        FOut.append(FSource.substr(FRest, unchanged));
        FRest += unchanged;
    }
    // Comes after the append above and before the edit below, as BreaksBefore counts the LFs in
    // FOut up to at.
    if (FKinds) {
        // The breaks of the occurrence go with it, the replacement's come in.
        const std::uint64_t before = BreaksBefore(at);
        FKinds->Replace(static_cast<std::size_t>(before - FKinds->Dropped()), FOldBreaks, FNewBreaks);
    }
    const std::size_t m = FOld.size();
    // An occurrence of 5 bytes with 2 of them held has those 2 replaced by all of FNew, and the
    // other 3 skipped in the piece.
    const std::size_t inOut = std::min(m, OutEnd() - at);
    FOut.replace(at - FBase, inOut, FNew);
    FRest += m - inOut;
    if (FTracker) FTracker->Replaced(at, m, FNew.size());
    return at >= m - 1 ? at - (m - 1) : 0;
}

void TPassText::Give(std::size_t upTo, const TSink& sink, bool final)
{
    // Runs even if nothing new is given below, and before the sink, so that changes are told ahead
    // of their text.
    if (FTracker) {
        if (!final) upTo = FTracker->Settled(upTo);
        FTracker->Giving(upTo, final);
    }
    if (upTo <= FGiven) return;
    const std::size_t end = OutEnd();
    if (FGiven < end) {
        const std::size_t stop = std::min(upTo, end);
        sink(std::string_view(FOut).substr(FGiven - FBase, stop - FGiven));
        FGiven = stop;
    }
    if (upTo > end) {
        // Collected before FRest and FOut change, since ByteAt reads through both; these bytes
        // then become all of FOut, which keeps OutEnd() equal to upTo.
        AnsiString history;
        for (std::size_t pos = upTo - std::min(History, upTo); pos < upTo; ++pos)
            history += static_cast<char>(ByteAt(pos));
        const std::size_t n = upTo - end;
        sink(FSource.substr(FRest, n));
        FRest += n;
        FGiven = upTo;
        FOut = std::move(history);
        FBase = upTo - FOut.size();
        return;
    }
    // What was given goes once it is worth the move.
    const std::size_t done = FGiven - FBase > History ? FGiven - FBase - History : 0;
    // Waiting until about half of FOut can go keeps the bytes moved in proportion to those
    // dropped.
    if (done >= KeptAtMost && done >= FOut.size() / 2) {
        FOut.erase(0, done);
        FBase += done;
    }
}

unsigned char TPassText::ByteAt(std::size_t pos) const
{
    if (pos < OutEnd()) return static_cast<unsigned char>(FOut[pos - FBase]);
    return static_cast<unsigned char>(FSource[FRest + pos - OutEnd()]);
}

std::size_t TPassText::FindIn(std::string_view hay, std::size_t from, std::size_t limit, std::size_t base) const
{
    while (from < limit && from + FOld.size() <= hay.size()) {
        const char* hit = FindBytes(hay.data() + from, hay.size() - from, FOld.data(), FOld.size());
        if (!hit) return npos;
        const std::size_t at = static_cast<std::size_t>(hit - hay.data());
        if (at >= limit) return npos;
        if (!FMayFallInside || !StartsInsideCharacter(base + at)) return at;
        // A hit inside a character is passed over by one byte only, as a valid one may overlap it.
        from = at + 1;
    }
    return npos;
}

bool TPassText::StartsInsideCharacter(std::size_t pos) const
{
    // Positions before the start of the text read as 0.
    auto before = [&](std::size_t k) -> unsigned char { return pos >= k ? ByteAt(pos - k) : 0; };
    return IsInsideCharacter(before(1), before(2), before(3), ByteAt(pos));
}

std::uint64_t TPassText::BreaksBefore(std::size_t pos)
{
    // What was given may no longer be held; its LFs' kinds were taken off.
    if (FCountedAt < FGiven) {
        FCountedAt = FGiven;
        FCountedBreaks = FKinds->Dropped();
    }
    const char* const counted = FOut.data() + (FCountedAt - FBase);
    const char* const at = FOut.data() + (pos - FBase);
    // From 7 LFs before position 100, a step back to 90 over two of them gives 5.
    if (pos >= FCountedAt) FCountedBreaks += LfCount(counted, at);
    else FCountedBreaks -= LfCount(at, counted);
    FCountedAt = pos;
    return FCountedBreaks;
}
