#pragma once

#include "text/AnsiString.h"

#include <vector>

// A piece of what the preview shows of a file, in order, each drawn in its
// own way: where a stretch of the file starts, text that stays, the old text
// (struck) and the new (marked), each between marks ("[-" and "-]", "{+" and
// "+}") so that it reads without colour too, and a note about the file. Line
// breaks are "\n".
struct TShownPart {
    enum class TKind { Heading, Same, Mark, Old, New, Note };
    TKind kind = TKind::Same;
    AnsiString text;
    bool operator==(const TShownPart&) const = default;
};

using TShownParts = std::vector<TShownPart>;
