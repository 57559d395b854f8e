#pragma once

#include "engine/ReadRules.h"
#include "text/AnsiString.h"

#include <string_view>

// The search text and the replacement as the passes meet a file's text
// under a run's line ends, and the form that text takes on its way to them.
class TLineEndForm {
public:
    enum class TText {
        // The text as it is.
        AsItIs,
        // Its lines joined, each ended by CR LF (TLineBreakJoiner).
        Joined,
        // Each of its breaks one LF (TLineBreakFolder), its kinds beside it.
        Folded,
    };

    // What the passes over one file are given.
    struct TPasses {
        // The form of the file's text.
        TText text;
        // The search text and the replacement in that form.
        AnsiString search, replacement;
        // What a break that the replacement brings into a folded text is
        // written as.
        std::string_view brought;
    };

    TLineEndForm(const AnsiString& searchText, const AnsiString& replaceText, TLineEnds lineEnds);

    TLineEnds LineEnds() const { return FLineEnds; }

    // The form of the text that the first search looks at: as it is where the
    // search text holds no break (where joining could only move an occurrence
    // on); else joined for CR LF, folded (so that any break matches any
    // other) where line ends are kept.
    TText Search() const;

    // The search text in that form.
    const AnsiString& SearchText() const { return FSearch; }

    // Whether the passes need the file's first line break and whether its
    // breaks are of more than one kind (see TFirstBreak): line ends kept,
    // and a break in the search text or the replacement. With one in the
    // search text the first look reads the whole file to tell.
    bool NeedsBreaks() const;

    // The passes over a file whose first line break is firstBreak (empty
    // where it has none) and whose breaks are of more than one kind where
    // mixed: joined for CR LF; kept, folded where the search text holds a
    // break and the file's breaks are mixed, else as it is, with the search
    // text's breaks written as the file's one kind and the replacement's as
    // its first (LF where it has none; CR LF on Windows).
    TPasses ForFile(std::string_view firstBreak, bool mixed) const;

private:
    TLineEnds FLineEnds;
    bool FSearchBreaks;
    AnsiString FSearchGiven;
    AnsiString FSearch;
    AnsiString FReplace;
};
