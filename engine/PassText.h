#pragma once

#include "text/AnsiString.h"
#include "text/BreakKinds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class TChangeTracker;

// The text between passes of the repeated replacement, given in pieces: the
// bytes held (what earlier pieces left and what the replacements made)
// followed by the unread rest of the piece in hand. After a replacement at p
// nothing before p - |old| + 1 can match, so each search resumes there
// instead of at the start, and unchanged input is handed on as views of its
// piece rather than copied. Positions are the whole text's; only what later
// passes may still change is held, from position FBase on (see Give).
class TPassText {
public:
    using TSink = std::function<void(std::string_view)>;

    // For oldPattern (an empty one occurs nowhere) to be replaced by
    // newPattern; both must outlive the object, and so must tracker. kinds,
    // where given, are those of a folded text's breaks (see TBreakKinds),
    // which each replacement edits as it edits the text: the sink of Give
    // must take off the kinds of the breaks it is given (a
    // TLineBreakUnfolder does). tracker, where given, is told of the text
    // fed, of each replacement and of what is given.
    TPassText(std::string_view oldPattern, std::string_view newPattern, TBreakKinds* kinds = nullptr,
              TChangeTracker* tracker = nullptr);

    // Makes piece, which must outlive its use, the text that follows what is
    // held; call Absorb before it goes.
    void SetPiece(std::string_view piece);

    // Copies what is left of the piece in hand into what is held, so that the
    // piece may go.
    void Absorb();

    // The position of the leftmost whole occurrence at or after from in the
    // text so far, or npos. Nothing before the held bytes' last History bytes
    // is searched.
    std::size_t Find(std::size_t from) const;

    // Replaces the occurrence at position at, which Find returned; returns the
    // position from which the next search must start.
    std::size_t Replace(std::size_t at);

    // The length of the text so far.
    std::size_t Size() const { return OutEnd() + (FSource.size() - FRest); }

    // Gives the text up to position upTo (at most Size()), which no later
    // pass may change, to sink from where the last call stopped, and keeps no
    // more of it than a search needs. Bytes still in the piece go from there,
    // never copied. With a tracker, not into a change that may still grow;
    // with final, all of it, the tracker's changes told first.
    void Give(std::size_t upTo, const TSink& sink, bool final = false);

    // The bytes before a position that tell whether an occurrence there
    // would start inside a character.
    static constexpr std::size_t History = 3;

private:
    // Given bytes are dropped in moves of at least this many bytes.
    static constexpr std::size_t KeptAtMost = std::size_t{64} << 10;

    std::size_t OutEnd() const { return FBase + FOut.size(); }
    unsigned char ByteAt(std::size_t pos) const;

    // The leftmost valid occurrence in hay, starting at or after from and before
    // limit; hay[0] stands at position base of the whole text.
    std::size_t FindIn(std::string_view hay, std::size_t from, std::size_t limit, std::size_t base) const;
    bool StartsInsideCharacter(std::size_t pos) const;
    // The number of LFs before position pos (at most OutEnd(), at least
    // FGiven) in the whole text: counted from the last position asked for,
    // or from what was given.
    std::uint64_t BreaksBefore(std::size_t pos);

    std::string_view FOld;
    std::string_view FNew;
    TChangeTracker* FTracker;
    bool FMayFallInside;
    std::string_view FSource;
    AnsiString FOut;
    std::size_t FBase = 0;
    std::size_t FRest = 0;
    std::size_t FGiven = 0;
    TBreakKinds* FKinds;
    std::size_t FOldBreaks;
    std::size_t FNewBreaks;
    // The LFs before position FCountedAt.
    std::size_t FCountedAt = 0;
    std::uint64_t FCountedBreaks = 0;
};
