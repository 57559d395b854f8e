/*
 * Keeps a text in joined form, either as its own string in FText or as a view of someone else's
 * bytes in FBorrowed. FOwner tells which: it is set exactly while the bytes are borrowed. Loading
 * and setting start from an empty list and rebuild the text only where its breaks require it.
 */
#include "text/StringList.h"

#include "text/LineBreaks.h"

#include <cassert>
#include <utility>

namespace {

// True when text is in the form Text() gives: every break CR LF, one at the end.
bool InJoinedForm(std::string_view text, std::size_t loneBreaks)
{
    return text.empty() || (loneBreaks == 0 && EndsWithBreak(text));
}

// text in the form Text() gives. Text already in it is handed back without a copy.
AnsiString NormaliseLineBreaks(AnsiString text)
{
    const std::size_t lone = LoneBreaks(text.data(), text.data() + text.size());
    if (InJoinedForm(text, lone)) return text;
    return Rebuilt(text, lone);
}

} // namespace

bool TStringList::IsJoinedText(std::string_view text)
{
    return InJoinedForm(text, LoneBreaks(text.data(), text.data() + text.size()));
}

bool TStringList::BreaksAreCrLf(std::string_view text)
{
    return LoneBreaks(text.data(), text.data() + text.size()) == 0;
}

void TStringList::Clear()
{
    // Swapped with a temporary because clear() would usually keep the capacity.
    AnsiString().swap(FText);
    FBorrowed = {};
    FOwner.reset();
}

void TStringList::LoadFromBytes(std::string_view bytes, std::shared_ptr<const void> owner)
{
    // Runs before bytes is read, so bytes must not point into this list's own FText.
    Clear();
    const std::size_t lone = LoneBreaks(bytes.data(), bytes.data() + bytes.size());
    if (!InJoinedForm(bytes, lone)) {
        FText = Rebuilt(bytes, lone);
    } else if (owner) {
        FBorrowed = bytes;
        FOwner = std::move(owner);
    } else {
        FText.assign(bytes);
    }
}

const AnsiString& TStringList::Text() const
{
    if (FOwner) {
        // Copied before the owner is released, since the bytes may go with it.
        FText.assign(FBorrowed);
        FBorrowed = {};
        FOwner.reset();
    }
    return FText;
}

std::string_view TStringList::View() const { return FOwner ? FBorrowed : std::string_view(FText); }

AnsiString TStringList::TakeText()
{
    AnsiString text = FOwner ? AnsiString(FBorrowed) : std::move(FText);
    Clear();
    return text;
}

void TStringList::SetText(AnsiString text)
{
    Clear();
    FText = NormaliseLineBreaks(std::move(text));
}

void TStringList::SetCrLfText(AnsiString text)
{
    assert(BreaksAreCrLf(text));
    Clear();
    // Looking for the LF is enough, as no CR stands alone here.
    if (!text.empty() && text.back() != '\n') text.append("\r\n", 2);
    FText = std::move(text);
}
