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
// start, and the input is copied once instead of once per pass.
class TPassText {
public:
    TPassText(std::string_view source, std::string_view oldPattern, std::string_view newPattern)
        : FSource(source), FOld(oldPattern), FNew(newPattern),
          FMayFallInside(IsTrailByte(static_cast<unsigned char>(oldPattern[0])))
    {
    }

    // The position of the leftmost occurrence at or after from, or npos.
    std::size_t Find(std::size_t from) const
    {
        const std::size_t m = FOld.size();
        if (from < FOut.size()) {
            const std::size_t inOut = FindIn(FOut, from, npos, 0);
            if (inOut != npos) return inOut;
            // An occurrence may start in the output and end in the rest.
            const std::size_t t = std::max(from, FOut.size() >= m - 1 ? FOut.size() - (m - 1) : 0);
            if (t < FOut.size() && FRest < FSource.size()) {
                AnsiString seam(FOut, t);
                seam.append(FSource.substr(FRest, m - 1));
                const std::size_t inSeam = FindIn(seam, 0, FOut.size() - t, t);
                if (inSeam != npos) return t + inSeam;
            }
        }
        const std::size_t skip = from > FOut.size() ? from - FOut.size() : 0;
        const std::size_t inRest = FindIn(FSource.substr(FRest), skip, npos, FOut.size());
        return inRest == npos ? npos : FOut.size() + inRest;
    }

    // Replaces the occurrence at position at, which Find returned; returns the
    // position from which the next search must start.
    std::size_t Replace(std::size_t at)
    {
        if (!FReserved) {
            ReserveForFill(FOut, InitialCapacity());
            FReserved = true;
        }
        if (at > FOut.size()) {
            const std::size_t unchanged = at - FOut.size();
            FOut.append(FSource.substr(FRest, unchanged));
            FRest += unchanged;
        }
        const std::size_t m = FOld.size();
        const std::size_t inOut = std::min(m, FOut.size() - at);
        FOut.replace(at, inOut, FNew);
        FRest += m - inOut;
        return at >= m - 1 ? at - (m - 1) : 0;
    }

    // The output built so far.
    std::string_view Output() const { return FOut; }

    // The whole text, leaving this object empty. The rest of the input is
    // appended in stretches of at most step bytes, each followed by a call of
    // appended with the output's new length.
    template <typename TAppended>
    AnsiString Take(std::size_t step, const TAppended& appended)
    {
        while (FRest < FSource.size()) {
            const std::size_t n = std::min(step, FSource.size() - FRest);
            FOut.append(FSource.substr(FRest, n));
            FRest += n;
            appended(FOut.size());
        }
        return std::move(FOut);
    }

private:
    unsigned char ByteAt(std::size_t pos) const
    {
        if (pos < FOut.size()) return static_cast<unsigned char>(FOut[pos]);
        return static_cast<unsigned char>(FSource[FRest + pos - FOut.size()]);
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
    std::size_t FRest = 0;
    bool FReserved = false;
};

} // namespace

std::optional<AnsiString> ReplaceRepeatedIfFound(std::string_view text, std::string_view oldPattern,
                                                 std::string_view newPattern, const TResultSink& settled,
                                                 std::size_t stretch)
{
    if (oldPattern.empty()) return std::nullopt;
    TPassText passes(text, oldPattern, newPattern);
    std::size_t at = passes.Find(0);
    if (at == npos) return std::nullopt;
    std::size_t given = 0; // how much of the output settled has had
    auto give = [&](std::size_t upTo) {
        if (!settled || upTo <= given || upTo - given < stretch) return;
        settled(passes.Output().substr(given, upTo - given));
        given = upTo;
    };
    const std::size_t reach = oldPattern.size() - 1;
    for (unsigned pass = 1;; ++pass) {
        const std::size_t from = passes.Replace(at);
        if (pass == MaxReplacePasses) break;
        // Each later pass starts its search at most reach bytes before the
        // previous one's replacement, so nothing more than that many bytes per
        // pass left before from can change again.
        const std::size_t back = (MaxReplacePasses - pass - 1) * reach;
        if (from > back) give(from - back);
        at = passes.Find(from);
        if (at == npos) break;
    }
    // No pass is left: every byte is settled as it is appended.
    give(passes.Output().size());
    AnsiString result = passes.Take(settled ? stretch : npos, [&](std::size_t size) { give(size); });
    if (settled && given < result.size()) settled(std::string_view(result).substr(given));
    return result;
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
