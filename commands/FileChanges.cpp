#include "commands/FileChanges.h"

#include "engine/BytesDone.h"

#include <algorithm>

namespace {

// The line breaks of text, a piece of a longer one: CR LF, and a lone CR or
// LF; afterCr tells, and is left telling, whether a CR ended what came before,
// so that an LF after it ends no second line.
std::size_t Breaks(std::string_view text, bool& afterCr)
{
    std::size_t breaks = 0;
    for (const char c : text) {
        if (c == '\n' && !afterCr) ++breaks;
        if (c == '\r') ++breaks;
        afterCr = c == '\r';
    }
    return breaks;
}

// text with its line breaks as "\n".
AnsiString Shown(std::string_view text)
{
    AnsiString shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

// What of a change's old and new text is kept.
constexpr std::size_t ChangeHead = 400;
constexpr std::size_t ChangeTail = 400;

} // namespace

void TFileChanges::Bytes(std::string_view piece) { FHash.Add(piece); }

void TFileChanges::Change(const TTextChange& change)
{
    ++FCount;
    // One past those shown, which ends the last stretch.
    if (FCount > MostShown + 1) return;
    TCutText old(ChangeHead, ChangeTail);
    old.Add(change.old);
    bool afterCr = false;
    FPending.push_back({change.newFrom, change.newTo, old.Text(), Breaks(change.old, afterCr)});
}

void TFileChanges::Result(std::string_view text)
{
    while (!text.empty() && !FFull) {
        if (FInChange) {
            const std::uint64_t end = FPending.front().newTo;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), end - FAt));
            FNew.Add(text.substr(0, n));
            const std::size_t breaks = Breaks(text.substr(0, n), FAfterCr);
            FLines += breaks;
            FNewBreaks += breaks;
            FAt += n;
            text.remove_prefix(n);
            if (FAt == end) EndChange();
        } else if (!FPending.empty() && FPending.front().newFrom == FAt) {
            BeginChange();
        } else {
            const std::uint64_t until = FPending.empty() ? FAt + text.size() : FPending.front().newFrom;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), until - FAt));
            Same(text.substr(0, n));
            FAt += n;
            text.remove_prefix(n);
        }
    }
}

void TFileChanges::Same(std::string_view text)
{
    while (!text.empty()) {
        if (FAfterCr && text[0] == '\n') {
            FAfterCr = false;
            text.remove_prefix(1);
            continue;
        }
        FAfterCr = false;
        const std::size_t at = text.find_first_of("\r\n");
        if (at == std::string_view::npos) {
            FLine.Add(text);
            return;
        }
        FLine.Add(text.substr(0, at));
        FAfterCr = text[at] == '\r';
        text.remove_prefix(at + 1);
        ++FLines;
        LineEnded();
    }
}

void TFileChanges::LineEnded()
{
    const AnsiString line = FLine.Text();
    FLine.Clear();
    if (FChangeLine) {
        AddPart(TShownPart::TKind::Same, line + "\n");
        FChangeLine = false;
        return;
    }
    FLinesAfter.push_back(line);
    if (FOpen) {
        // Lines enough for the context after this stretch and before the next.
        if (FLinesAfter.size() > 2 * Context) EndBlock();
    } else if (FLinesAfter.size() > Context) {
        FLinesAfter.pop_front();
    }
}

void TFileChanges::BeginChange()
{
    if (FShown == MostShown) {
        // The line in hand, up to the change not shown, ends what is shown.
        if (FChangeLine) AddPart(TShownPart::TKind::Same, FLine.Text() + "\n");
        FChangeLine = false;
        EndBlock();
        FFull = true;
        return;
    }
    ++FShown;
    if (!FOpen) {
        const std::uint64_t first = FLines - FLinesAfter.size();
        if (!FParts.empty()) AddPart(TShownPart::TKind::Same, "\n");
        AddPart(TShownPart::TKind::Heading,
                "Line " + Grouped(static_cast<std::uint64_t>(static_cast<std::int64_t>(first) - FLineShift) + 1) +
                    "\n");
        FOpen = true;
    }
    for (const AnsiString& line : FLinesAfter) AddPart(TShownPart::TKind::Same, line + "\n");
    FLinesAfter.clear();
    if (!FLine.Empty()) AddPart(TShownPart::TKind::Same, FLine.Text());
    FLine.Clear();
    AddPart(TShownPart::TKind::Mark, "[-");
    AddPart(TShownPart::TKind::Old, Shown(FPending.front().old));
    AddPart(TShownPart::TKind::Mark, "-]");
    FNew.Clear();
    FNewBreaks = 0;
    FInChange = true;
    FChangeLine = true;
    if (FPending.front().newTo == FAt) EndChange();
}

void TFileChanges::EndChange()
{
    const TPending& change = FPending.front();
    if (!FNew.Empty()) {
        AddPart(TShownPart::TKind::Mark, "{+");
        AddPart(TShownPart::TKind::New, Shown(FNew.Text()));
        AddPart(TShownPart::TKind::Mark, "+}");
    }
    FLineShift += static_cast<std::int64_t>(FNewBreaks) - static_cast<std::int64_t>(change.oldBreaks);
    FPending.pop_front();
    FInChange = false;
}

void TFileChanges::EndBlock()
{
    if (!FOpen) return;
    const std::size_t after = std::min(FLinesAfter.size(), Context);
    for (std::size_t i = 0; i < after; ++i) AddPart(TShownPart::TKind::Same, FLinesAfter[i] + "\n");
    while (FLinesAfter.size() > Context) FLinesAfter.pop_front();
    FOpen = false;
}

void TFileChanges::AddPart(TShownPart::TKind kind, const AnsiString& text)
{
    // Text that stays, told in pieces, goes on as one part.
    if (kind == TShownPart::TKind::Same && !FParts.empty() && FParts.back().kind == kind) FParts.back().text += text;
    else FParts.push_back({kind, text});
}

void TFileChanges::Verify(const TFileResult&)
{
    FDigest = FHash.Finish();
    if (!FFull) {
        // A change at the very end takes nothing of the result.
        while (!FFull && !FPending.empty() && FPending.front().newFrom == FAt) BeginChange();
        if (FChangeLine) {
            AddPart(TShownPart::TKind::Same, FLine.Text() + "\n");
            FChangeLine = false;
        } else if (FOpen && !FLine.Empty()) {
            FLinesAfter.push_back(FLine.Text());
        }
        EndBlock();
    }
    if (FCount > FShown) {
        const std::size_t more = FCount - FShown;
        AddPart(TShownPart::TKind::Note, "\nand " + Grouped(more) + (more == 1 ? " more change\n" : " more changes\n"));
    }
}
