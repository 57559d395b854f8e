#include "engine/ChangeTracker.h"

#include <algorithm>
#include <utility>

namespace {

// The text fed is let go in moves of at least this many bytes.
constexpr std::size_t DropAtLeast = std::size_t{64} << 10;

} // namespace

TChangeTracker::TChangeTracker(TChangeSink sink) : FSink(std::move(sink)) {}

void TChangeTracker::Fed(std::string_view piece) { FHeld.append(piece); }

std::uint64_t TChangeTracker::OldAt(std::size_t at, std::size_t index) const
{
    // After the last edit before it, the text now and the text fed go on alike.
    if (index == 0) return FToldOldTo + (at - FToldTo);
    const TEdit& before = FEdits[index - 1];
    return before.oldTo + (at - before.to);
}

void TChangeTracker::Replaced(std::size_t at, std::size_t size, std::size_t length)
{
    const std::size_t end = at + size;
    // The edits that the replacement overlaps or touches become one with it.
    std::size_t first = 0;
    while (first < FEdits.size() && FEdits[first].to < at) ++first;
    std::size_t last = first;
    while (last < FEdits.size() && FEdits[last].from <= end) ++last;
    TEdit merged;
    if (first < last) {
        const TEdit& head = FEdits[first];
        const TEdit& tail = FEdits[last - 1];
        merged.from = std::min(at, head.from);
        merged.oldFrom = head.from <= at ? head.oldFrom : OldAt(at, first);
        const std::size_t to = std::max(end, tail.to);
        merged.oldTo = tail.to >= end ? tail.oldTo : tail.oldTo + (end - tail.to);
        merged.to = to - size + length;
    } else {
        merged.from = at;
        merged.oldFrom = OldAt(at, first);
        merged.oldTo = merged.oldFrom + size;
        merged.to = at + length;
    }
    FEdits.erase(FEdits.begin() + static_cast<std::ptrdiff_t>(first),
                 FEdits.begin() + static_cast<std::ptrdiff_t>(last));
    FEdits.insert(FEdits.begin() + static_cast<std::ptrdiff_t>(first), merged);
    for (std::size_t k = first + 1; k < FEdits.size(); ++k) {
        FEdits[k].from = FEdits[k].from - size + length;
        FEdits[k].to = FEdits[k].to - size + length;
    }
}

std::size_t TChangeTracker::Settled(std::size_t upTo) const
{
    for (const TEdit& edit : FEdits) {
        if (edit.from >= upTo) break;
        // A later pass at its end would still grow it.
        if (edit.to >= upTo) return edit.from;
    }
    return upTo;
}

void TChangeTracker::Giving(std::size_t upTo, bool final)
{
    while (!FEdits.empty() && (final || FEdits.front().from < upTo)) {
        const TEdit edit = FEdits.front();
        FEdits.pop_front();
        TTextChange change;
        change.from = edit.oldFrom;
        change.to = edit.oldTo;
        change.newFrom = edit.from;
        change.newTo = edit.to;
        change.old = std::string_view(FHeld).substr(static_cast<std::size_t>(edit.oldFrom - FHeldFrom),
                                                    static_cast<std::size_t>(edit.oldTo - edit.oldFrom));
        FToldTo = edit.to;
        FToldOldTo = edit.oldTo;
        FSink(change);
    }
    if (final) return;
    // No later change starts before upTo, nor before where it stood in the text fed.
    const std::uint64_t needed = OldAt(std::max(upTo, FToldTo), 0);
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(needed - FHeldFrom, FHeld.size()));
    if (drop >= DropAtLeast && drop >= FHeld.size() / 2) {
        FHeld.erase(0, drop);
        FHeldFrom += drop;
    }
}
