#pragma once

#include "commands/CutText.h"
#include "commands/ShownPart.h"
#include "engine/TextWatch.h"
#include "text/ContentHash.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// The changes of one file as the preview shows them, taken from the run's
// own rewrite of it (see TTextWatch): each with up to Context lines before
// and after it (changes whose lines meet share them), under a heading with
// its line in the file, the old text struck and the new marked; the first
// MostShown changes, and how many more there are. Lines and texts are cut to
// their start and end (see TCutText), so that a file of any size, or one long
// line, takes little memory. Also takes the hash of the bytes read (see
// TContentHash).
class TFileChanges : public TTextWatch {
public:
    static constexpr std::size_t Context = 2;
    static constexpr std::size_t MostShown = 200;

    void Bytes(std::string_view piece) override;
    bool WantsChanges() const override { return true; }
    void Change(const TTextChange& change) override;
    void Result(std::string_view text) override;
    void Verify(const TFileResult& result) override;

    // After Verify: what to show, "and N more changes" at the end where
    // there are more.
    const TShownParts& Parts() const { return FParts; }
    // The changes told.
    std::size_t Count() const { return FCount; }
    // The hash of the file's bytes as read; after Verify.
    std::uint64_t Digest() const { return FDigest; }

private:
    struct TPending {
        std::uint64_t newFrom, newTo;
        AnsiString old;
        std::size_t oldBreaks;
    };

    // Text of the result that stays, up to a change or to the end.
    void Same(std::string_view text);
    // A line of it has ended.
    void LineEnded();
    // The change at the head of FPending begins here.
    void BeginChange();
    void AddPart(TShownPart::TKind kind, const AnsiString& text);
    // The change in hand has been given whole.
    void EndChange();
    // Ends the stretch shown, with the lines after its last change.
    void EndBlock();

    TContentHash FHash;
    std::uint64_t FDigest = 0;
    TShownParts FParts;
    std::size_t FCount = 0;
    std::size_t FShown = 0;
    std::deque<TPending> FPending;
    // How far into the result, and the lines ended in it so far.
    std::uint64_t FAt = 0;
    std::uint64_t FLines = 0;
    // The lines the changes so far added, less those they took.
    std::int64_t FLineShift = 0;
    // In the change at the head of FPending, and whether a CR ended what came
    // before, so that an LF after it ends no second line.
    bool FInChange = false;
    bool FAfterCr = false;
    // The new text of the change in hand, and its line breaks.
    TCutText FNew{400, 400};
    std::size_t FNewBreaks = 0;
    // The changes shown are all there will be.
    bool FFull = false;
    // The line in hand, and the lines ended since the last change or, with no
    // stretch open, the last Context of them.
    TCutText FLine{240, 240};
    std::deque<AnsiString> FLinesAfter;
    bool FOpen = false;
    // The line in hand holds a change.
    bool FChangeLine = false;
};
