#pragma once

#include "engine/PassText.h"

#include <cstddef>
#include <string_view>

// Where the first occurrence of a search text is in a text given in pieces,
// found as ReplaceRepeated finds it (never inside a character), holding no
// more of the text than an occurrence across two pieces needs.
class TOccurrenceFinder {
public:
    // pattern (an empty one occurs nowhere) must outlive the object.
    explicit TOccurrenceFinder(std::string_view pattern);

    // Searches the next piece of the text; true once an occurrence is found,
    // after which the rest of the text need not be given.
    bool Feed(std::string_view piece);

    // The position of the first occurrence, or npos.
    std::size_t Found() const { return FFound; }

private:
    std::string_view FPattern;
    TPassText FText;
    std::size_t FFrom = 0;
    std::size_t FFound = std::string_view::npos;
};
