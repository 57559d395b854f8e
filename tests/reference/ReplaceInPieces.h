#pragma once

#include "engine/OccurrenceFinder.h"
#include "engine/ReplaceStream.h"

#include <algorithm>

// ReplaceRepeated as a run makes it over a file read in pieces of size
// bytes: the first occurrence found first, then the passes fed the same
// pieces again. Where hinted is false the passes search from the start
// themselves. count, when given, gets what was done.
inline AnsiString ReplaceInPieces(const AnsiString& text, const AnsiString& oldPattern, const AnsiString& newPattern,
                                  std::size_t size, bool hinted = true, TReplaceCount* count = nullptr)
{
    auto pieces = [&](const auto& feed) {
        for (std::size_t at = 0; at < text.size(); at += size)
            if (feed(std::string_view(text).substr(at, size))) return;
    };
    TOccurrenceFinder first(oldPattern);
    pieces([&](std::string_view piece) { return first.Feed(piece); });
    if (count) *count = {};
    if (first.Found() == std::string_view::npos) return text;
    AnsiString result;
    TReplaceStream passes(
        oldPattern, newPattern, [&](std::string_view piece) { result.append(piece); }, hinted ? first.Found() : 0);
    pieces([&](std::string_view piece) {
        passes.Feed(piece);
        return false;
    });
    passes.Finish();
    if (count) *count = passes.Count();
    return result;
}
