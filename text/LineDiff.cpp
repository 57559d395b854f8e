/*
 * Compares two texts as their pieces arrive and hands each finished hunk to a sink. Pieces are cut
 * into lines queued per side, and Run takes from the fronts of both queues: equal fronts are kept
 * lines, unequal ones start a search for the nearest place where the sides agree again. Run stops
 * where lines still to come could change the answer, so Finish must follow the last piece to
 * settle what is held.
 */
#include "text/LineDiff.h"

#include <algorithm>
#include <limits>
#include <utility>

TLineDiff::TLineDiff(std::size_t context, THunkSink sink) : FContext(context), FSink(std::move(sink)) {}

// An unfinished line waits in partial for its LF: "ab" and then "c\nd" queue "abc\n" and leave
// "d".
void TLineDiff::Take(TSide& side, std::string_view piece)
{
    for (std::size_t at; (at = piece.find('\n')) != std::string_view::npos;) {
        side.partial.append(piece.substr(0, at + 1));
        side.lines.push_back(std::move(side.partial));
        side.partial.clear();
        piece.remove_prefix(at + 1);
    }
    side.partial.append(piece);
}

void TLineDiff::Old(std::string_view piece)
{
    Take(FOld, piece);
    Run();
}

void TLineDiff::New(std::string_view piece)
{
    Take(FNew, piece);
    Run();
}

void TLineDiff::Finish()
{
    for (TSide* side : {&FOld, &FNew}) {
        if (!side->partial.empty()) side->lines.push_back(std::move(side->partial));
        side->partial.clear();
        side->ended = true;
    }
    Run();
    if (FOpen) CloseHunk(std::min(FTrailing, FContext));
}

// A single match followed by a difference is No, so one line that happens to recur, such as a
// blank one, does not end a change.
TLineDiff::TAlike TLineDiff::GoOnAlike(std::size_t i, std::size_t j) const
{
    for (std::size_t k = 0; k < 2; ++k) {
        const bool oldHas = i + k < FOld.lines.size();
        const bool newHas = j + k < FNew.lines.size();
        if ((!oldHas && !FOld.ended) || (!newHas && !FNew.ended)) return TAlike::Unknown;
        // Both ended here: alike to the end.
        if (!oldHas || !newHas) return !oldHas && !newHas ? TAlike::Yes : TAlike::No;
        if (FOld.lines[i + k] != FNew.lines[j + k]) return TAlike::No;
    }
    return TAlike::Yes;
}

TLineDiff::TResync TLineDiff::FindResync(std::size_t& bestI, std::size_t& bestJ)
{
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    const std::size_t oldHeld = std::min(FOld.lines.size(), Window);
    const std::size_t newHeld = std::min(FNew.lines.size(), Window);
    std::size_t best = none;
    // The least i + j of a pair that the lines held cannot tell yet.
    std::size_t unknown = none;
    // The nearest pairs first: new lines are looked up by their text as far
    // as the best pair so far needs, twice as far each round.
    for (std::size_t reach = 8;; reach *= 2) {
        const std::size_t indexed = std::min(reach, newHeld);
        // The keys are views of the strings in FNew.lines. Adding at the back of a deque leaves
        // those in place, so the index survives a Wait and is only extended; taking lines off the
        // front spoils keys and positions, hence ForgetIndex.
        for (; FIndexed < indexed; ++FIndexed) FIndex.emplace(FNew.lines[FIndexed], FIndexed);
        for (std::size_t i = 0; i < oldHeld && i < best; ++i) {
            const auto [first, last] = FIndex.equal_range(FOld.lines[i]);
            for (auto at = first; at != last; ++at) {
                const std::size_t j = at->second;
                if (i + j >= best) continue;
                const TAlike alike = GoOnAlike(i, j);
                if (alike == TAlike::Unknown) unknown = std::min(unknown, i + j);
                if (alike != TAlike::Yes) continue;
                best = i + j;
                bestI = i;
                bestJ = j;
            }
        }
        // A line not indexed yet has j >= indexed and cannot beat a best up to that: after the
        // round of 8 a best of 8 stands, while 9 needs another round.
        if ((best != none && best <= indexed) || indexed == newHeld) break;
    }
    // Both ends, where every line left is held.
    if (FOld.ended && FNew.ended && FOld.lines.size() <= Window && FNew.lines.size() <= Window &&
        FOld.lines.size() + FNew.lines.size() < best) {
        // A pair found above has i and j below the two sizes, so this is reached only without one:
        // all the lines left are the change.
        bestI = FOld.lines.size();
        bestJ = FNew.lines.size();
        best = bestI + bestJ;
    }
    // A side still short of the window may yet bring a line that matches.
    const bool oldFull = FOld.ended || FOld.lines.size() > Window;
    // Full takes more than Window lines, so that the window's last line has a next one to compare.
    const bool newFull = FNew.ended || FNew.lines.size() > Window;
    // With 3 old lines held, a pair using a later one has i + j of at least 3: a best of 3 is
    // final, a best of 4 waits.
    if (!oldFull) unknown = std::min(unknown, FOld.lines.size());
    if (!newFull) unknown = std::min(unknown, FNew.lines.size());
    if (best != none && best <= unknown) return TResync::Found;
    if (oldFull && newFull && unknown == none) return TResync::None;
    return TResync::Wait;
}

void TLineDiff::Run()
{
    for (;;) {
        const bool oldWaits = FOld.lines.empty() && !FOld.ended;
        const bool newWaits = FNew.lines.empty() && !FNew.ended;
        if (oldWaits || newWaits) return;
        if (FOld.lines.empty() && FNew.lines.empty()) return;
        if (!FOld.lines.empty() && !FNew.lines.empty() && FOld.lines.front() == FNew.lines.front()) {
            Kept();
            continue;
        }
        // The fronts differ or one side is at its end, so any change taken below is at least one
        // line long and the loop moves on.
        std::size_t i = 0, j = 0;
        const TResync resync = FindResync(i, j);
        if (resync == TResync::Wait) return;
        if (resync == TResync::Found) {
            Changed(i, j);
            continue;
        }
        // Nothing alike within the window: its first half is a change.
        Changed(std::min(FOld.lines.size(), Window / 2), std::min(FNew.lines.size(), Window / 2));
    }
}

void TLineDiff::Kept()
{
    AnsiString line = std::move(FOld.lines.front());
    FOld.lines.pop_front();
    FNew.lines.pop_front();
    ++FOld.number;
    ++FNew.number;
    ForgetIndex();
    if (!FOpen) {
        FBefore.push_back(std::move(line));
        if (FBefore.size() > FContext) FBefore.pop_front();
        return;
    }
    FHunk.lines.push_back({' ', std::move(line)});
    // Enough kept lines for the context after this hunk and before the next.
    if (++FTrailing > 2 * FContext) {
        // With a context of 3 this is the seventh kept line: the first 3 stay, the last 3 are
        // copied for the next hunk, the middle one is in neither. Up to 6, a new change continues
        // this hunk.
        std::vector<TLine>& lines = FHunk.lines;
        for (std::size_t k = lines.size() - FContext; k < lines.size(); ++k) FBefore.push_back(lines[k].text);
        CloseHunk(FContext);
    }
}

void TLineDiff::Changed(std::size_t removed, std::size_t added)
{
    if (!FOpen) {
        FOpen = true;
        FHunk = {};
        FHunk.oldStart = FOld.number - FBefore.size();
        FHunk.newStart = FNew.number - FBefore.size();
        for (AnsiString& line : FBefore) FHunk.lines.push_back({' ', std::move(line)});
        FBefore.clear();
    }
    FTrailing = 0;
    for (std::size_t k = 0; k < removed; ++k) {
        FHunk.lines.push_back({'-', std::move(FOld.lines.front())});
        FOld.lines.pop_front();
        ++FOld.number;
    }
    for (std::size_t k = 0; k < added; ++k) {
        FHunk.lines.push_back({'+', std::move(FNew.lines.front())});
        FNew.lines.pop_front();
        ++FNew.number;
    }
    ForgetIndex();
}

void TLineDiff::ForgetIndex()
{
    if (FIndexed == 0) return;
    FIndex.clear();
    FIndexed = 0;
}

// trailing must not exceed FTrailing, or the unsigned difference wraps. FHunk is emptied after the
// sink returns, so the sink must copy what it keeps.
void TLineDiff::CloseHunk(std::size_t trailing)
{
    // The kept lines at its end beyond trailing go.
    FHunk.lines.resize(FHunk.lines.size() - (FTrailing - trailing));
    for (const TLine& line : FHunk.lines) {
        if (line.kind != '+') ++FHunk.oldCount;
        if (line.kind != '-') ++FHunk.newCount;
    }
    // An empty side starts at the line before.
    if (FHunk.oldCount == 0) --FHunk.oldStart;
    if (FHunk.newCount == 0) --FHunk.newStart;
    FSink(FHunk);
    FOpen = false;
    FTrailing = 0;
    FHunk = {};
}
