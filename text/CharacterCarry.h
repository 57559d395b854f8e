#pragma once

#include <cstddef>
#include <string_view>

// A text in UTF-8 or UTF-16, given in pieces cut anywhere, given back in
// parts cut between characters: what the end of a piece cuts short (part of
// a UTF-8 sequence, an odd byte, a high surrogate whose low one may follow)
// is held until the next pieces complete it. Checks nothing itself: a held
// sequence that turns out broken is given back as it is, for the caller's
// check to refuse, so that the verdict is the one on the whole text.
class TCharacterCarry {
public:
    enum class TForm {
        Utf8,
        Utf16Le,
        Utf16Be,
    };

    explicit TCharacterCarry(TForm form) : FForm(form) {}

    // The held bytes with those they lack taken off the front of piece, once
    // they are there (at most 4 bytes); empty while nothing is held, or while
    // piece is too short to complete them (its bytes are then held too).
    // Valid until the next call of Complete.
    std::string_view Complete(std::string_view& piece);

    // piece up to what its end cuts short, which is held. Called after
    // Complete, with what it left of the piece.
    std::string_view Cut(std::string_view piece);

    // Whether bytes are held: after the last piece, a text that ends inside a
    // character.
    bool Holds() const { return FHeldSize != 0; }

private:
    std::size_t CutTail(std::string_view bytes) const;

    TForm FForm;
    char FHeld[4] = {};
    std::size_t FHeldSize = 0;
    char FDone[4] = {};
};
