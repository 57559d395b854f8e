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
    : FLineEnds(lineEnds), FSearchBreaks(HasBreak(searchText)),
      FSearch(lineEnds == TLineEnds::Keep && FSearchBreaks ? WithBreaks(searchText, "\n") : searchText),
      FReplace(replaceText)
{
}

TLineEndForm::TText TLineEndForm::Passes() const
{
    if (FLineEnds == TLineEnds::CrLf) return TText::Joined;
    return FSearchBreaks ? TText::Folded : TText::AsItIs;
}

TLineEndForm::TText TLineEndForm::Search() const { return FSearchBreaks ? Passes() : TText::AsItIs; }

bool TLineEndForm::NeedsFirstBreak() const { return FLineEnds == TLineEnds::Keep && HasBreak(FReplace); }

AnsiString TLineEndForm::Replacement(std::string_view firstBreak) const
{
    switch (Passes()) {
    case TText::Folded:
        return WithBreaks(FReplace, "\n");
    case TText::AsItIs:
        return WithBreaks(FReplace, Brought(firstBreak));
    case TText::Joined:
        break;
    }
    return FReplace;
}

std::string_view TLineEndForm::Brought(std::string_view firstBreak) const
{
    return firstBreak.empty() ? SystemLineBreak : firstBreak;
}
