#pragma once

#include "commands/PreviewFile.h"
#include "commands/PreviewForm.h"
#include "commands/PreviewSettings.h"
#include "commands/ShownPart.h"
#include "files/FileKey.h"
#include "text/AnsiString.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// How often the filling brings the window up to date and handles its
// events: often enough for the list to fill as it is read, seldom enough to
// cost the run little. Tests set it to zero.
extern std::chrono::milliseconds PreviewEventsEvery;

// The Preview window's commands and what it shows, without its toolkit: the
// files a run would change, found by the run's own dry run, each with its
// replacements and notes and a tick; below them the files it would fail on,
// and the binary files that hold the search text; the changes of the file
// selected; and Replace, which runs over the ticked files only, refuses one
// whose bytes are not those the preview read, and tells what became of each.
// The window's handlers call these on it.
class TPreview {
public:
    // The columns of the list.
    enum TColumn { FileColumn, ReplacementsColumn, NotesColumn, OutcomeColumn, Columns };

    // For settings, shown in form, which outlives it.
    TPreview(TPreviewSettings settings, TPreviewForm& form);

    // Fills the list as the dry run finds the files, the window's events
    // handled meanwhile; Cancel (or the window closing) stops it there. A
    // directory that cannot be read is told in a box.
    void Fill();
    // Whether the files of the directories below are looked at too; setting
    // it other than it is, before Replace, empties the list and fills it
    // anew. Ignored while the list fills (the window's box is disabled then)
    // and once replaced.
    bool Subfolders() const { return FSettings.subfolders; }
    void SetSubfolders(bool subfolders);

    // Stops the filling at the next file (or piece of a long file).
    void Cancel();
    bool Filling() const { return FFilling; }

    // The rows, in the order shown: the files that would change, then those
    // that would fail, then the binary ones.
    std::size_t Count() const { return FRows.size(); }
    const TPreviewFile& File(std::size_t row) const { return FRows[row]; }
    // The text of a cell: the name (its bytes), the replacements, the notes,
    // and after Replace the outcome.
    AnsiString Cell(std::size_t row, TColumn column) const;
    // The rows added since the last call, as they stand now, in ascending
    // order: inserted at those places in that order, they bring a list of
    // the rows before in line.
    std::vector<std::size_t> TakeAdded();

    // Whether row has a tick box, which can be changed before Replace.
    bool Tickable(std::size_t row) const;
    void SetTicked(std::size_t row, bool ticked);

    // Shows the changes of row (the run's own, made again for this file
    // alone and checked to come from the bytes the preview read), or what
    // there is to say about it; while the list fills, once it is full.
    void Select(std::size_t row);

    // "1,046 replacements in 220 files; 1 would fail; 21 without the text",
    // and after Replace "Changed 219 files; 1 failed".
    AnsiString Totals() const;
    // How far the filling is ("Looking at 120 of 1,200 files"), whether it
    // was stopped, or what kept it from the directory; empty once done.
    AnsiString Status() const;

    // Whether Replace may run: the list full or stopped, not yet replaced,
    // some file ticked.
    bool CanReplace() const;
    // Runs over the ticked files (see the class), keeping an undo record.
    void Replace();
    bool Replaced() const { return FReplaced; }

private:
    friend class TFillWatch;

    void Add(TPreviewFile file);
    void ShowSelected();
    TShownParts ChangesOf(const TPreviewFile& file);
    void UpdateButtons();

    TPreviewSettings FSettings;
    TPreviewForm& FForm;
    std::vector<TPreviewFile> FRows;
    std::size_t FChanges = 0, FFails = 0;
    std::vector<std::size_t> FAdded;
    std::optional<TFileKey> FDirectoryKey;
    std::size_t FListed = 0, FLookedAt = 0, FWithout = 0;
    unsigned long long FReplacements = 0;
    bool FFilling = false, FCancelled = false, FStopped = false, FReplaced = false;
    AnsiString FError;
    std::optional<std::size_t> FSelected;
};
