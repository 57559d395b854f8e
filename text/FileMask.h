#pragma once

#include "text/AnsiString.h"

#include <string>
#include <string_view>
#include <vector>

// A wildcard mask such as "*.htm;*.html": several patterns separated by ";",
// each with * (any run of characters) and ? (one character), matched without
// regard to case. A pattern ending in ".*" also matches names without a dot,
// so "*.*" matches every name.
class TFileMask {
public:
    // Parses mask; blanks around each pattern are ignored and empty patterns
    // dropped, so an empty mask matches nothing.
    explicit TFileMask(std::string_view mask);

    // True when name matches at least one of the patterns.
    bool Matches(std::string_view name) const;

private:
    std::vector<std::u32string> FPatterns;
};

// The characters of text, decoded from UTF-8 and folded to lower case; a byte
// that is not part of valid UTF-8 stands for itself and folds to nothing else.
// Used to match and sort names without regard to case.
std::u32string FoldCase(std::string_view text);

// The order of FoldCase(a) and FoldCase(b), negative, zero or positive,
// found without building either: for sorting many names.
int CompareFolded(std::string_view a, std::string_view b);

// FoldCase's characters as bytes, each in UTF-8's form (extended past
// U+10FFFF for the bytes that stand for themselves): two keys compare as
// strings as the folded names compare character by character, so a long
// list sorts by a byte comparison.
std::string SortKey(std::string_view text);

// What two names of one directory share where they name the same entry: on
// Windows their folded characters (see FoldCase), elsewhere their bytes.
std::u32string NameKey(std::string_view name);
