#pragma once

#include "engine/ReplaceRepeated.h"
#include "text/SysUtils.h"

#include <string_view>

// The repeated replacement with line ends kept, written from its rules
// alone: the file, the search text and the replacement are read as
// characters and line breaks (CR LF, a lone LF, a lone CR: one break each),
// and any break matches any other. The literal passes run over those, each
// break in the file keeping its own bytes, those of the text replaced going
// with it, and each break that the replacement brings written as the file's
// first break (noBreak where it has none). Slow, and the yardstick of the
// streaming path in the tests.
namespace LiteralKept {

// A text as one byte for each character or break (a break as an LF), and
// beside it, for each of those bytes, what the break was: 0 for a
// character, else 1 + its place in Ends.
struct TTokens {
    AnsiString folded;
    AnsiString ends;
};

inline const std::string_view Ends[] = {"\r\n", "\n", "\r"};

inline TTokens Tokens(std::string_view text)
{
    TTokens tokens;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int end = 0;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') end = 1, ++i;
        else if (text[i] == '\n') end = 2;
        else if (text[i] == '\r') end = 3;
        tokens.folded += end ? '\n' : text[i];
        tokens.ends += static_cast<char>(end);
    }
    return tokens;
}

} // namespace LiteralKept

// text after the passes, its line ends kept; text itself where the search
// text does not occur (the file is not written).
inline AnsiString LiteralKeptReplace(std::string_view text, std::string_view search, std::string_view replace,
                                     std::string_view noBreak)
{
    using namespace LiteralKept;
    TTokens tokens = Tokens(text);
    const AnsiString pattern = Tokens(search).folded;
    TTokens replacement = Tokens(replace);
    // The replacement's breaks are the file's first, or noBreak: told as 4.
    const std::size_t first = tokens.ends.find_first_not_of('\0');
    const std::string_view brought = first == AnsiString::npos ? noBreak : Ends[tokens.ends[first] - 1];
    for (char& end : replacement.ends)
        if (end) end = 4;
    for (unsigned passes = 0; passes < MaxReplacePasses; ++passes) {
        const std::size_t at = AnsiFind(tokens.folded, pattern, 0);
        if (at == std::string_view::npos) break;
        tokens.folded.replace(at, pattern.size(), replacement.folded);
        tokens.ends.replace(at, pattern.size(), replacement.ends);
    }
    AnsiString bytes;
    for (std::size_t i = 0; i < tokens.folded.size(); ++i) {
        const int end = tokens.ends[i];
        if (end == 0) bytes += tokens.folded[i];
        else bytes += end == 4 ? brought : Ends[end - 1];
    }
    return bytes;
}
