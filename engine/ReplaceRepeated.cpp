/*
 * Runs the replacement passes over a text held whole in memory. One search decides whether there
 * is work; if so, the text goes as a single piece through TReplaceStream to a sink. The
 * string-returning forms wrap that, collecting the pieces into a buffer.
 */
#include "engine/ReplaceRepeated.h"

#include "engine/OccurrenceFinder.h"
#include "engine/ReplaceStream.h"
#include "text/StringList.h"
#include "text/SysUtils.h"

#include <algorithm>
#include <string_view>

std::optional<AnsiString> ReplaceRepeatedIfFound(std::string_view text, std::string_view oldPattern,
                                                 std::string_view newPattern, TReplaceCount* count)
{
    AnsiString result;
    const auto collect = [&result, &text, &newPattern, &oldPattern](std::string_view piece) {
        // Room for the result without regrowth in the common cases, bounded
        // so that a large replacement does not reserve far more than it uses.
        if (result.empty() && result.capacity() < text.size()) {
            std::size_t extra = 0;
            // For 8000 bytes of text and patterns of 3 and 5 bytes, growth is at most 2 x 1000 =
            // 2000, under the bound of 6096.
            if (newPattern.size() > oldPattern.size())
                extra = std::min((newPattern.size() - oldPattern.size()) * MaxReplacePasses, text.size() / 4 + 4096);
            ReserveForFill(result, text.size() + extra);
        }
        result.append(piece);
    };
    if (!ReplaceRepeatedInto(text, oldPattern, newPattern, collect, count)) return std::nullopt;
    return result;
}

bool ReplaceRepeatedInto(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                         const TResultSink& sink, TReplaceCount* count)
{
    // Cleared before the search, so a caller's old count doesn't survive a text without an
    // occurrence.
    if (count) *count = {};
    TOccurrenceFinder first(oldPattern);
    if (!first.Feed(text)) return false;
    // Starting at the position found spares searching the text before it twice.
    TReplaceStream passes(oldPattern, newPattern, sink, first.Found());
    passes.Feed(text);
    passes.Finish();
    if (count) *count = passes.Count();
    return true;
}

AnsiString ReplaceRepeated(AnsiString text, AnsiString oldPattern, AnsiString newPattern)
{
    std::optional<AnsiString> result = ReplaceRepeatedIfFound(text, oldPattern, newPattern);
    // Without an occurrence the text goes back as it came, without a copy.
    if (!result) return text;
    // Without the move, returning the optional's content would copy the string.
    return std::move(*result);
}

bool KeepsLineBreaks(std::string_view oldPattern, std::string_view newPattern)
{
    // front() and back() need a non-empty pattern.
    if (oldPattern.empty()) return true;
    return oldPattern.front() != '\n' && oldPattern.back() != '\r' && TStringList::BreaksAreCrLf(newPattern);
}
