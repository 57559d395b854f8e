#include "engine/ReplaceRepeated.h"

#include "platform/ByteSearch.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The text between passes, held as the output built so far followed by the
// unread rest of the input. After a replacement at p nothing before
// p - |old| + 1 can match, so each search resumes there instead of at the
// start, and the input is copied once instead of once per pass. Positions are
// the whole output's; where the output is given out while it is built (Give),
// only what later passes may still change is held, from position FBase on.
class TPassText {
public:
    TPassText(std::string_view source, std::string_view oldPattern, std::string_view newPattern, bool given)
        : FSource(source), FOld(oldPattern), FNew(newPattern),
          FMayFallInside(IsTrailByte(static_cast<unsigned char>(oldPattern[0]))), FReserved(given)
    {
    }

    // The position of the leftmost occurrence at or after from, or npos.
    // Nothing before the given output's last History bytes is searched.
    std::size_t Find(std::size_t from) const
    {
        const std::size_t m = FOld.size();
        const std::size_t end = OutEnd();
        if (from < end) {
            const std::size_t inOut = FindIn(FOut, from - FBase, npos, FBase);
            if (inOut != npos) return FBase + inOut;
            // An occurrence may start in the output and end in the rest.
            const std::size_t t = std::max(from, end >= m - 1 ? end - (m - 1) : 0);
            if (t < end && FRest < FSource.size()) {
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

    // Replaces the occurrence at position at, which Find returned; returns the
    // position from which the next search must start.
    std::size_t Replace(std::size_t at)
    {
        if (!FReserved) {
            ReserveForFill(FOut, InitialCapacity());
            FReserved = true;
        }
        if (at > OutEnd()) {
            const std::size_t unchanged = at - OutEnd();
            FOut.append(FSource.substr(FRest, unchanged));
            FRest += unchanged;
        }
        const std::size_t m = FOld.size();
        const std::size_t inOut = std::min(m, OutEnd() - at);
        FOut.replace(at - FBase, inOut, FNew);
        FRest += m - inOut;
        return at >= m - 1 ? at - (m - 1) : 0;
    }

    // The length of the whole text.
    std::size_t Size() const { return OutEnd() + (FSource.size() - FRest); }

    // Gives the text up to position upTo, which no later pass may change, to
    // sink from where the last call stopped, and keeps no more of it than a
    // search needs. Bytes still in the input go from there, never copied.
    void Give(std::size_t upTo, const TResultSink& sink)
    {
        if (upTo <= FGiven) return;
        const std::size_t end = OutEnd();
        if (FGiven < end) {
            const std::size_t stop = std::min(upTo, end);
            sink(std::string_view(FOut).substr(FGiven - FBase, stop - FGiven));
            FGiven = stop;
        }
        if (upTo > end) {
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
        if (done >= KeptAtMost && done >= FOut.size() / 2) {
            FOut.erase(0, done);
            FBase += done;
        }
    }

    // The whole text, leaving this object empty; only where nothing was given.
    AnsiString Take()
    {
        FOut.append(FSource.substr(FRest));
        FRest = FSource.size();
        return std::move(FOut);
    }

private:
    // The bytes before a position that tell whether an occurrence there
    // would start inside a character.
    static constexpr std::size_t History = 3;
    // Given output is dropped in moves of at least this many bytes.
    static constexpr std::size_t KeptAtMost = std::size_t{64} << 10;

    std::size_t OutEnd() const { return FBase + FOut.size(); }

    unsigned char ByteAt(std::size_t pos) const
    {
        if (pos < OutEnd()) return static_cast<unsigned char>(FOut[pos - FBase]);
        return static_cast<unsigned char>(FSource[FRest + pos - OutEnd()]);
    }

    // The leftmost valid occurrence in hay, starting at or after from and before
    // limit; hay[0] stands at position base of the whole text.
    std::size_t FindIn(std::string_view hay, std::size_t from, std::size_t limit, std::size_t base) const
    {
        while (from < limit && from + FOld.size() <= hay.size()) {
            const char* hit = FindBytes(hay.data() + from, hay.size() - from, FOld.data(), FOld.size());
            if (!hit) return npos;
            const std::size_t at = static_cast<std::size_t>(hit - hay.data());
            if (at >= limit) return npos;
            if (!FMayFallInside || !StartsInsideCharacter(base + at)) return at;
            from = at + 1;
        }
        return npos;
    }

    bool StartsInsideCharacter(std::size_t pos) const
    {
        auto before = [&](std::size_t k) -> unsigned char { return pos >= k ? ByteAt(pos - k) : 0; };
        return IsInsideCharacter(before(1), before(2), before(3), ByteAt(pos));
    }

    // Room for the result without regrowth in the common cases, bounded so that
    // a large replacement does not reserve far more than it may use.
    std::size_t InitialCapacity() const
    {
        std::size_t extra = 0;
        if (FNew.size() > FOld.size())
            extra = std::min((FNew.size() - FOld.size()) * MaxReplacePasses, FSource.size() / 4 + 4096);
        return FSource.size() + extra;
    }

    std::string_view FSource;
    std::string_view FOld;
    std::string_view FNew;
    bool FMayFallInside;
    AnsiString FOut;
    std::size_t FBase = 0;
    std::size_t FRest = 0;
    std::size_t FGiven = 0;
    // A text given out while built holds little, and reserves nothing.
    bool FReserved;
};

// Makes the passes from the first occurrence, at, to the last or the cap,
// telling beforePass(pass, at) where each replacement goes before it is
// made, and count what was done.
template <typename TBeforePass>
void MakePasses(TPassText& passes, std::size_t at, TReplaceCount* count, const TBeforePass& beforePass)
{
    unsigned pass = 1;
    for (;; ++pass) {
        beforePass(pass, at);
        const std::size_t from = passes.Replace(at);
        if (pass == MaxReplacePasses) {
            // One more search, only to tell that the cap stopped the passes.
            if (count) count->capReached = passes.Find(from) != npos;
            break;
        }
        at = passes.Find(from);
        if (at == npos) break;
    }
    if (count) count->made = pass;
}

} // namespace

std::optional<AnsiString> ReplaceRepeatedIfFound(std::string_view text, std::string_view oldPattern,
                                                 std::string_view newPattern, TReplaceCount* count)
{
    if (count) *count = {};
    if (oldPattern.empty()) return std::nullopt;
    TPassText passes(text, oldPattern, newPattern, false);
    const std::size_t at = passes.Find(0);
    if (at == npos) return std::nullopt;
    MakePasses(passes, at, count, [](unsigned, std::size_t) {});
    return passes.Take();
}

bool ReplaceRepeatedInto(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                         const TResultSink& sink, TReplaceCount* count)
{
    if (count) *count = {};
    if (oldPattern.empty()) return false;
    TPassText passes(text, oldPattern, newPattern, true);
    const std::size_t first = passes.Find(0);
    if (first == npos) return false;
    const std::size_t reach = oldPattern.size() - 1;
    MakePasses(passes, first, count, [&](unsigned pass, std::size_t at) {
        // Each pass starts its search at most reach bytes before the previous
        // one's replacement, so this pass and those left change nothing more
        // than that many bytes a pass before at (and one reach to spare,
        // where the next search starts).
        const std::size_t back = (MaxReplacePasses - pass + 1) * reach;
        if (at > back) passes.Give(at - back, sink);
    });
    passes.Give(passes.Size(), sink);
    return true;
}

AnsiString ReplaceRepeated(AnsiString text, AnsiString oldPattern, AnsiString newPattern)
{
    std::optional<AnsiString> result = ReplaceRepeatedIfFound(text, oldPattern, newPattern);
    // Without an occurrence the text goes back as it came, without a copy.
    if (!result) return text;
    return std::move(*result);
}

bool KeepsLineBreaks(std::string_view oldPattern, std::string_view newPattern)
{
    if (oldPattern.empty()) return true;
    return oldPattern.front() != '\n' && oldPattern.back() != '\r' && TStringList::BreaksAreCrLf(newPattern);
}
