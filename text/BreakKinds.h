#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// What each line break of a folded text stands for, in order: a folded text
// has every break as one LF (TLineBreakFolder), and its kinds are the bytes
// each break had, or that a replacement brought it, to be written back
// (TLineBreakUnfolder). Held from the first break not yet written back, so
// they cost a byte for each break of the text in hand, not of the whole.
class TBreakKinds {
public:
    enum TKind : char {
        Lf = 0,
        CrLf,
        Cr,
        // Brought by a replacement: written as the file's own break.
        Brought,
    };

    // Appends count breaks of kind.
    void Append(TKind kind, std::size_t count = 1)
    {
        if (count == 1) FKinds.push_back(kind);
        else FKinds.append(count, kind);
    }

    // Appends the kinds that kinds holds, in order.
    void Append(std::string_view kinds) { FKinds.append(kinds); }

    // Of the breaks held, from the index-th on (0 is the first held), count
    // go and brought breaks of kind Brought take their place: a replacement
    // took the text that held the first and put in its own.
    void Replace(std::size_t index, std::size_t count, std::size_t brought);

    // The kinds of the next count breaks, from the first held (count at most
    // Held()); valid until the kinds change.
    std::string_view Next(std::size_t count) const { return std::string_view(FKinds).substr(FFront, count); }

    // Takes the first count kinds off (count at most Held()).
    void Drop(std::size_t count);

    // How many kinds were taken off: the number, in the whole text, of the
    // first one held.
    std::uint64_t Dropped() const { return FDropped; }

    // How many are held.
    std::size_t Held() const { return FKinds.size() - FFront; }

private:
    AnsiString FKinds;
    // Kinds before it were taken off, and go once that is worth the move.
    std::size_t FFront = 0;
    std::uint64_t FDropped = 0;
};
