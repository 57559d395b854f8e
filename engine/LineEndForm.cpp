#include "engine/LineEndForm.h"

#include "text/LineBreaks.h"

namespace {

// The line end of the system, for a file that has none of its own.
#if defined(_WIN32)
constexpr std::string_view SystemLineBreak = "\r\n";
#else
constexpr std::string_view SystemLineBreak = "\n";
#endif

} // namespace

TLineEndForm::TLineEndForm(const AnsiString& searchText, const AnsiString& replaceText, TLineEnds lineEnds)
    : FLineEnds(lineEnds), FSearchBreaks(HasBreak(searchText)), FSearchGiven(searchText),
      FSearch(lineEnds == TLineEnds::Keep && FSearchBreaks ? WithBreaks(searchText, "\n") : searchText),
      FReplace(replaceText)
{
}

TLineEndForm::TText TLineEndForm::Search() const
{
    if (!FSearchBreaks) return TText::AsItIs;
    return FLineEnds == TLineEnds::CrLf ? TText::Joined : TText::Folded;
}

bool TLineEndForm::NeedsBreaks() const { return FLineEnds == TLineEnds::Keep && (FSearchBreaks || HasBreak(FReplace)); }

TLineEndForm::TPasses TLineEndForm::ForFile(std::string_view firstBreak, bool mixed) const
{
    if (FLineEnds == TLineEnds::CrLf) return {TText::Joined, FSearchGiven, FReplace, {}};
    const std::string_view brought = firstBreak.empty() ? SystemLineBreak : firstBreak;
    if (FSearchBreaks && mixed) return {TText::Folded, FSearch, WithBreaks(FReplace, "\n"), brought};
    // Breaks of one kind only (or none, which a break matches nowhere): a
    // break of the search text matches where the file has that kind, as
    // in the folded text it would match any.
    return {TText::AsItIs, WithBreaks(FSearchGiven, brought), WithBreaks(FReplace, brought), brought};
}
