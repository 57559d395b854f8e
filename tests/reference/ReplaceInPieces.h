#pragma once

#include "engine/LineEndForm.h"
#include "engine/OccurrenceFinder.h"
#include "engine/ReplaceStream.h"
#include "text/BreakKinds.h"
#include "text/FirstBreak.h"
#include "text/LineBreakFolder.h"
#include "text/LineBreakUnfolder.h"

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

// The same with line ends kept, as a run makes it (see TLineEndForm): a
// search text with a line break is searched for in the text folded, its
// breaks' kinds beside it, and the result unfolded, where the text's breaks
// are of more than one kind (else in the text as it is, written as its
// kind); a replacement's breaks come as the text's first one.
inline AnsiString KeptInPieces(const AnsiString& text, const AnsiString& oldPattern, const AnsiString& newPattern,
                               std::size_t size)
{
    auto pieces = [&](const auto& feed) {
        for (std::size_t at = 0; at < text.size(); at += size) feed(std::string_view(text).substr(at, size));
    };
    const TLineEndForm form(oldPattern, newPattern, TLineEnds::Keep);
    const bool foldedSearch = form.Search() == TLineEndForm::TText::Folded;
    TFirstBreak breaks;
    TOccurrenceFinder first(form.SearchText());
    TLineBreakFolder searched(nullptr, [&](std::string_view piece) { first.Feed(piece); });
    pieces([&](std::string_view piece) {
        breaks.Feed(piece);
        if (foldedSearch) searched.Feed(piece);
        else first.Feed(piece);
    });
    searched.Finish();
    breaks.Finish();
    if (first.Found() == std::string_view::npos) return text;
    const TLineEndForm::TPasses forText = form.ForFile(breaks.Bytes(), breaks.Mixed());
    const bool folds = forText.text == TLineEndForm::TText::Folded;
    AnsiString result;
    TBreakKinds kinds;
    TLineBreakUnfolder unfolded(kinds, forText.brought, [&](std::string_view piece) { result.append(piece); });
    TReplaceStream passes(
        forText.search, forText.replacement,
        [&](std::string_view piece) {
            if (folds) unfolded.Feed(piece);
            else result.append(piece);
        },
        first.Found(), folds ? &kinds : nullptr);
    TLineBreakFolder folded(&kinds, [&](std::string_view piece) { passes.Feed(piece); });
    pieces([&](std::string_view piece) {
        if (folds) folded.Feed(piece);
        else passes.Feed(piece);
    });
    folded.Finish();
    passes.Finish();
    return result;
}
