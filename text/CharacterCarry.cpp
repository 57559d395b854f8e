/*
 * Cuts text that arrives in pieces at character boundaries. CutTail measures the unfinished end,
 * Cut stores it in FHeld, and Complete joins it to the next piece, so Complete must run before
 * Cut.
 */
#include "text/CharacterCarry.h"

#include "text/Unicode.h"

#include <cstring>

std::string_view TCharacterCarry::Complete(std::string_view& piece)
{
    if (FHeldSize == 0) return {};
    while (!piece.empty() && FHeldSize < sizeof FHeld && CutTail(std::string_view(FHeld, FHeldSize)) != 0) {
        FHeld[FHeldSize++] = piece.front();
        piece.remove_prefix(1);
    }
    if (FHeldSize < sizeof FHeld && CutTail(std::string_view(FHeld, FHeldSize)) != 0) return {};
    // Copied out because Cut refills FHeld while the caller may still be reading the returned
    // view.
    std::memcpy(FDone, FHeld, FHeldSize);
    const std::string_view done(FDone, FHeldSize);
    FHeldSize = 0;
    return done;
}

std::string_view TCharacterCarry::Cut(std::string_view piece)
{
    // Complete leaves nothing of a piece that it could not complete with.
    if (piece.empty()) return piece;
    const std::size_t tail = CutTail(piece);
    // Overwrites what was held, and relies on the tail being no longer than the 4 bytes of FHeld.
    std::memcpy(FHeld, piece.data() + piece.size() - tail, tail);
    FHeldSize = tail;
    return piece.substr(0, piece.size() - tail);
}

std::size_t TCharacterCarry::CutTail(std::string_view bytes) const
{
    switch (FForm) {
    case TForm::Utf16Le:
        return CutUtf16Tail(bytes, false);
    case TForm::Utf16Be:
        return CutUtf16Tail(bytes, true);
    case TForm::Utf8:
        break;
    }
    return CutUtf8Tail(bytes);
}
