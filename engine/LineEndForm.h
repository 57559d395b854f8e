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

    TLineEndForm(const AnsiString& searchText, const AnsiString& replaceText, TLineEnds lineEnds);

    TLineEnds LineEnds() const { return FLineEnds; }

    // The form of the text that the passes replace in: joined for CR LF;
    // kept, folded where the search text holds a break (so that it matches
    // any), else as it is.
    TText Passes() const;

    // The form of the text that the first search looks at: as it is where the
    // search text holds no break (where joining could only move an occurrence
    // on), else as the passes have it.
    TText Search() const;

    // The search text in the form of the text (folded where that is).
    const AnsiString& SearchText() const { return FSearch; }

    // Whether Replacement and Brought need the file's first break: kept line
    // ends and a replacement that holds a break.
    bool NeedsFirstBreak() const;

    // The replacement as the passes put it in, given the file's first line
    // break (empty where it has none): a break in it as one LF in a folded
    // text, as the file's first break in a kept one that is not.
    AnsiString Replacement(std::string_view firstBreak) const;

    // What a break that the replacement brings into a folded text is written
    // as: the file's first break, or the system's line end where it has none.
    std::string_view Brought(std::string_view firstBreak) const;

private:
    TLineEnds FLineEnds;
    bool FSearchBreaks;
    AnsiString FSearch;
    AnsiString FReplace;
};
