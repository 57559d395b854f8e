#pragma once

#include "engine/TextChange.h"
#include "text/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

// Where the passes of TPassText have changed its text, in the positions of
// the text as it is now (those of the result once given) and of the text as
// it was fed. A change is told once no later pass can reach it, and before
// the result is given past its start; until then the result is given only up
// to its start (Settled). Holds of the text fed only what changes still to be
// told may span: what has not yet been given, as far as the passes hold it.
class TChangeTracker {
public:
    explicit TChangeTracker(TChangeSink sink);

    // The next piece of the text fed to the passes.
    void Fed(std::string_view piece);

    // The passes replaced size bytes at position at of the text as it is now
    // by length bytes.
    void Replaced(std::size_t at, std::size_t size, std::size_t length);

    // How far the result may be given, at most upTo: not into a change that a
    // later pass may still grow.
    std::size_t Settled(std::size_t upTo) const;

    // The result is about to be given up to upTo, a Settled position (or all
    // of it, with final): tells the changes that start before it, and lets go
    // of the text fed that no change can reach any more.
    void Giving(std::size_t upTo, bool final = false);

private:
    struct TEdit {
        // Now, and in the text fed.
        std::size_t from, to;
        std::uint64_t oldFrom, oldTo;
    };

    // Where position at of the text now, outside the edits from index on,
    // stood in the text fed.
    std::uint64_t OldAt(std::size_t at, std::size_t index) const;

    TChangeSink FSink;
    // The changes not yet told, in order, apart from each other.
    std::deque<TEdit> FEdits;
    // The end of the last change told, now and in the text fed.
    std::size_t FToldTo = 0;
    std::uint64_t FToldOldTo = 0;
    // The text fed from FHeldFrom on.
    AnsiString FHeld;
    std::uint64_t FHeldFrom = 0;
};
