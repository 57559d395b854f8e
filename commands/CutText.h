#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <string_view>

// A text given in pieces, of which only its start and its end are kept, so
// that a line of any length costs little: the text whole where it is short,
// else its first and last bytes with an ellipsis between, never cut inside a
// UTF-8 character.
class TCutText {
public:
    // Keeps up to head bytes of the start and tail bytes of the end.
    TCutText(std::size_t head, std::size_t tail);

    void Add(std::string_view piece);

    // The text, or its start, "…" and its end.
    AnsiString Text() const;

    bool Empty() const { return FSize == 0; }

    // Empties it for the next text.
    void Clear();

private:
    std::size_t FHeadRoom, FTailRoom;
    AnsiString FHead, FTail;
    // The byte that followed the start kept.
    char FAfterHead = 0;
    std::size_t FSize = 0;
};
