/*
 * Runs the model behind the preview window: a dry run over the directory fills the rows, and a
 * later real run changes the files still ticked. Fill drives the dry run through TFillWatch, which
 * hands each row to Add; Add keeps the rows grouped as changes, failures, then binary files, and
 * the counts and loops elsewhere rely on that order. Choosing a row reads that one file again to
 * show its changes. Both that second reading and Replace compare the directory's key and the
 * file's digest with what Fill recorded, so what is shown or changed matches what was previewed.
 * FFilling and FReplaced decide which commands are open at any moment.
 */
#include "commands/Preview.h"

#include "commands/FileChanges.h"
#include "commands/FillWatch.h"
#include "commands/MainCommands.h"
#include "commands/DigestWatch.h"
#include "commands/ViewedRun.h"
#include "engine/BytesDone.h"
#include "engine/FileNotes.h"
#include "engine/ReplaceInFile.h"
#include "engine/ReplaceInFiles.h"
#include "engine/ReplaceInTree.h"
#include "engine/RunUndo.h"
#include "files/EntryVector.h"
#include "files/ListFiles.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

// The least time between two updates of the window during Fill. TFillWatch starts its clock when
// it is made, so a dry run shorter than this handles no events until it has ended.
std::chrono::milliseconds PreviewEventsEvery{50};

namespace {

// The words carry their own leading space: with " file" and " files", an n of 1 takes the first
// and 0 takes the second, like every other number.
AnsiString Counted(std::uint64_t n, const char* one, const char* many) { return Grouped(n) + (n == 1 ? one : many); }

// The dry run of one file whose changes are shown: followed by changes, its
// outcome kept, shown in the window's view (a long file's progress box).
class TChangesWatch : public TViewedRun {
public:
    // Changes and outcome belong to the caller, which reads them once the run is over, so both
    // must outlive this watch.
    TChangesWatch(TRunView& view, TFileChanges& changes, TFileResult::TOutcome& outcome)
        : TViewedRun(view), FChanges(changes), FOutcome(outcome)
    {
    }
    // The index is ignored because the run this watch follows has a single entry.
    TTextWatch* WatchText(std::size_t) override { return &FChanges; }
    void FileDone(std::size_t index, const TFileResult& result) override
    {
        TViewedRun::FileDone(index, result);
        FOutcome = result.outcome;
    }

private:
    TFileChanges& FChanges;
    TFileResult::TOutcome& FOutcome;
};

// Replace over the ticked files: each refused unless its bytes are those the
// preview read, and what became of it kept in its row.
class TReplaceWatch : public TViewedRun {
public:
    // Entries and rows run in parallel: the run's file i is entries' name i and the preview's row
    // rows[i]. With rows 0 and 2 ticked out of three, rows is {0, 2} and file 1 of the run reports
    // into row 2. All of these are held by reference, so none may be resized or destroyed during
    // the run.
    TReplaceWatch(TRunView& view, const TDirectory& directory, const TEntries& entries,
                  std::vector<TPreviewFile>& files, const std::vector<std::size_t>& rows)
        : TViewedRun(view), FDirectory(directory), FEntries(entries), FFiles(files), FRows(rows)
    {
    }
    bool StopRequested(std::size_t index) override
    {
        const bool stop = TViewedRun::StopRequested(index);
        // Once true it stays true, so the caller can still tell after the run that a stop was
        // asked for.
        FStopped = FStopped || stop;
        return stop;
    }
    TTextWatch* WatchText(std::size_t index) override
    {
        // Made anew for each file with the digest Fill stored in its row. The pointer returned
        // stays good only until the next file's watch takes its place.
        FDigest.emplace(FFiles[FRows[index]].digest, FDirectory.Shown(FEntries.Strings(index)));
        return &*FDigest;
    }
    void FileDone(std::size_t index, const TFileResult& result) override
    {
        TViewedRun::FileDone(index, result);
        TPreviewFile& file = FFiles[FRows[index]];
        using TOutcome = TFileResult::TOutcome;
        switch (result.outcome) {
        case TOutcome::Changed:
            file.outcome = TPreviewFile::TOutcome::Changed;
            file.outcomeText = "changed";
            break;
        case TOutcome::Failed:
            file.outcome = TPreviewFile::TOutcome::Failed;
            file.outcomeText = "failed: " + FError;
            // Emptied once used, so that a later failure cannot show this file's message.
            FError.clear();
            break;
        case TOutcome::Stopped:
            file.outcome = TPreviewFile::TOutcome::Stopped;
            file.outcomeText = "stopped: left as it was";
            break;
        case TOutcome::NoMatch:
            file.outcome = TPreviewFile::TOutcome::LeftAlone;
            file.outcomeText = "left alone: no longer holds the text";
            break;
        case TOutcome::Binary:
            file.outcome = TPreviewFile::TOutcome::LeftAlone;
            file.outcomeText = "left alone: holds binary data now";
            break;
        case TOutcome::OwnBackup:
            file.outcome = TPreviewFile::TOutcome::LeftAlone;
            file.outcomeText = "left alone: this run's backup of " + result.backupOf;
            break;
        }
    }
    // A file's error, told just before it is done.
    void Error(const Exception& error) { FError = error.Message(); }
    // Whether Cancel stopped the run before its last file was done.
    bool Stopped() const { return FStopped; }

private:
    const TDirectory& FDirectory;
    const TEntries& FEntries;
    std::vector<TPreviewFile>& FFiles;
    const std::vector<std::size_t>& FRows;
    std::optional<TDigestWatch> FDigest;
    AnsiString FError;
    bool FStopped = false;
};

} // namespace

TPreview::TPreview(TPreviewSettings settings, TPreviewForm& form) : FSettings(std::move(settings)), FForm(form) {}

// Events are handled in the middle of this run, so Cancel, Select or SetTicked may be called
// before it returns. FFilling is what makes SetSubfolders and CanReplace refuse meanwhile, and
// Select put off reading the file.
void TPreview::Fill()
{
    FFilling = true;
    FForm.SetReplaceEnabled(false);
    FForm.SetCancelEnabled(true);
    try {
        const TDirectory directory(FSettings.directory, false, true);
        // Kept so that Replace and ChangesOf can tell whether the same path still leads to this
        // directory. If opening it throws, the key stays empty and CanReplace stays false.
        FDirectoryKey = directory.Key();
        // With subfolders the list starts empty and ReplaceInTree adds names as it reaches
        // directories; watch refers to the same list and so sees them.
        TEntryVector entries(FSettings.subfolders ? std::vector<AnsiString>() : ListFiles(directory, FSettings.mask));
        FListed = entries.Count();
        TFillWatch watch(*this, entries);
        TStringList workingList;
        const TErrorReporter report = [&watch](const Exception& e) { watch.Error(e); };
        if (FSettings.subfolders) {
            TTreeRun tree;
            tree.mask = FSettings.mask;
            tree.storeFolder = TMainCommands::StoreFolder;
            ReplaceInTree(directory, tree, entries, FSettings.search, FSettings.replace, FSettings.backups,
                          workingList, report, &watch);
            // FileStarting reported the count as it stood when a file began; this takes in names
            // added after the last one.
            FListed = entries.Count();
        } else {
            ReplaceInFiles(directory, entries, FSettings.search, FSettings.replace, FSettings.backups, workingList,
                           report, &watch);
        }
        // A Cancel that comes after the last file has been looked at stops nothing. Stopped in
        // file 12 of 40, FLookedAt is put back to that file's index, and 12 < 40 makes this true;
        // with 40 of 40 done it stays false.
        FStopped = FCancelled && FLookedAt < FListed;
    } catch (const Exception& e) {
        FError = e.Message();
    }
    FFilling = false;
    FForm.SetCancelEnabled(false);
    FForm.ShowFiles();
    UpdateButtons();
    if (!FError.empty()) FForm.ShowMessage(FError, "Error");
    // A row chosen during the run got only a note, so its changes are found now.
    if (FSelected) ShowSelected();
}

// Only sets a flag. The run sees it when it next asks TFillWatch::StopRequested, so the file in
// hand may go on for a while.
void TPreview::Cancel() { FCancelled = true; }

void TPreview::SetSubfolders(bool subfolders)
{
    // A second Fill inside a running one would clear the rows under it, and after Replace the rows
    // hold the outcomes, which a new listing would lose.
    if (FFilling || FReplaced || subfolders == FSettings.subfolders) return;
    FSettings.subfolders = subfolders;
    FRows.clear();
    FAdded.clear();
    FChanges = FFails = 0;
    FListed = FLookedAt = FWithout = 0;
    FReplacements = 0;
    FCancelled = FStopped = false;
    FError.clear();
    FSelected.reset();
    // Until Fill has opened the directory again there is nothing for Replace to compare with.
    FDirectoryKey.reset();
    FForm.ClearFiles();
    Fill();
}

void TPreview::Add(TPreviewFile file)
{
    // Each kind below the one before.
    std::size_t row = FRows.size();
    if (file.kind == TPreviewFile::TKind::Changes) {
        // The new row goes after the changes so far, and the count grows in the same step. With 2
        // changes and 1 failure, a change goes to row 2 and the failure moves to row 3.
        row = FChanges++;
        FReplacements += file.replacements;
    } else if (file.kind == TPreviewFile::TKind::Fails) {
        // After all changes and earlier failures, but before the binary files, which keep the
        // default place at the end.
        row = FChanges + FFails++;
    }
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(row), std::move(file));
    // Keeps the selection on the same file when a row is put in at or above it.
    if (FSelected && *FSelected >= row) ++*FSelected;
    // Rows not yet taken move down as well. A change at 0 and a failure at 1 give {0, 1}; a second
    // change goes to row 1, which makes this {0, 2} and then {0, 2, 1}.
    for (std::size_t& added : FAdded)
        if (added >= row) ++added;
    FAdded.push_back(row);
}

// Hands over the rows added since the last call and forgets them. In ascending order each number
// is the row's final place, so a list that inserts them one after another ends up matching FRows.
std::vector<std::size_t> TPreview::TakeAdded()
{
    std::vector<std::size_t> added = std::exchange(FAdded, {});
    std::sort(added.begin(), added.end());
    return added;
}

AnsiString TPreview::Cell(std::size_t row, TColumn column) const
{
    const TPreviewFile& file = FRows[row];
    switch (column) {
    case FileColumn:
        return file.name;
    case ReplacementsColumn:
        return file.kind == TPreviewFile::TKind::Changes ? Grouped(file.replacements) : AnsiString();
    case NotesColumn:
        // The prefix is added here and not stored in notes, because ShowSelected puts the same
        // notes under a heading of its own.
        return file.kind == TPreviewFile::TKind::Fails ? "would fail: " + file.notes : file.notes;
    case OutcomeColumn:
        return file.outcomeText;
    default:
        return {};
    }
}

bool TPreview::Tickable(std::size_t row) const
{
    // Ticks may change while the list still fills; CanReplace holds the button back until that has
    // ended.
    return row < FRows.size() && FRows[row].kind == TPreviewFile::TKind::Changes && !FReplaced;
}

void TPreview::SetTicked(std::size_t row, bool ticked)
{
    if (!Tickable(row)) return;
    FRows[row].ticked = ticked;
    UpdateButtons();
}

void TPreview::Select(std::size_t row)
{
    if (row >= FRows.size()) return;
    FSelected = row;
    if (FFilling) {
        FForm.ShowChanges({{TShownPart::TKind::Note, "The changes show once every file has been looked at."}});
        return;
    }
    ShowSelected();
}

// FSelected must hold a row; callers test or set it first. After Replace the file's outcome is
// shown instead of its changes, since the file may no longer hold the old text.
void TPreview::ShowSelected()
{
    const TPreviewFile& file = FRows[*FSelected];
    TShownParts parts;
    if (FReplaced) {
        parts.push_back(
            {TShownPart::TKind::Note, file.name + ": " + (file.outcomeText.empty() ? "left alone" : file.outcomeText)});
    } else if (file.kind == TPreviewFile::TKind::Fails) {
        parts.push_back({TShownPart::TKind::Note, "A run would fail on this file:\n" + file.notes});
    } else if (file.kind == TPreviewFile::TKind::Binary) {
        parts.push_back({TShownPart::TKind::Note, "This file holds the search text, but it holds binary data too: a "
                                                  "run leaves it alone."});
    } else {
        parts = ChangesOf(file);
    }
    FForm.ShowChanges(parts);
}

TShownParts TPreview::ChangesOf(const TPreviewFile& file)
{
    TFileChanges changes;
    // Stands for a run that ends before FileDone has told an outcome, so that changes found only
    // in part are not shown.
    TFileResult::TOutcome outcome = TFileResult::TOutcome::Stopped;
    AnsiString error;
    try {
        // The file alone, read again by a dry run of its own.
        const TDirectory directory(FSettings.directory, false, true);
        if (FDirectoryKey && directory.Key() != *FDirectoryKey)
            return {{TShownPart::TKind::Note, "The directory is not the one the preview looked at."}};
        const TEntryVector entries({file.name});
        const std::unique_ptr<TRunView> view = FForm.ShowRun();
        TChangesWatch watch(*view, changes, outcome);
        TStringList workingList;
        // A file below is read in its own directory, reached from the shown one.
        ReplaceInListed(
            directory, entries, FSettings.search, FSettings.replace, FSettings.backups, workingList,
            [&error](const Exception& e) { error = e.Message(); }, &watch);
    } catch (const Exception& e) {
        error = e.Message();
    }
    if (outcome == TFileResult::TOutcome::Stopped)
        return {{TShownPart::TKind::Note, "Stopped before the changes of this file were found."}};
    // An outcome of Changed is not enough: the file may have been edited and still hold the search
    // text. Equal digests show that these changes belong to the bytes the row was made from.
    if (outcome != TFileResult::TOutcome::Changed || changes.Digest() != file.digest) {
        AnsiString note = "This file holds other bytes now than those the preview read: it changed since, or the run "
                          "would come to it as another file of the run leaves it (a backup, a link). Replace refuses "
                          "it if it is not as the preview read it.";
        if (!error.empty()) note += "\n\n" + error;
        return {{TShownPart::TKind::Note, note}};
    }
    return changes.Parts();
}

AnsiString TPreview::Totals() const
{
    if (FReplaced) {
        std::size_t changed = 0, failed = 0, stopped = 0, alone = 0;
        for (const TPreviewFile& file : FRows) {
            // Each comparison adds 1 or 0. Files left out or not started are in none of the four
            // counts, so these need not add up to the number of rows.
            changed += file.outcome == TPreviewFile::TOutcome::Changed;
            failed += file.outcome == TPreviewFile::TOutcome::Failed;
            stopped += file.outcome == TPreviewFile::TOutcome::Stopped;
            alone += file.outcome == TPreviewFile::TOutcome::LeftAlone;
        }
        AnsiString text = "Changed " + Counted(changed, " file", " files") + "; " + Grouped(failed) + " failed";
        if (alone) text += "; " + Grouped(alone) + " left alone";
        if (stopped) text += "; " + Grouped(stopped) + " stopped";
        return text;
    }
    AnsiString text = Counted(FReplacements, " replacement in ", " replacements in ") +
                      Counted(FChanges, " file", " files") + "; " + Grouped(FFails) + " would fail; " +
                      Grouped(FWithout) + " without the text";
    // What is neither a change nor a failure is binary: 10 rows with 6 changes and 1 failure leave
    // 3. Nothing is added for 0.
    if (const std::size_t binary = FRows.size() - FChanges - FFails)
        text += "; " + Grouped(binary) + " binary left alone";
    return text;
}

AnsiString TPreview::Status() const
{
    // The order matters: progress comes before an error, and an error before a stop. A preview
    // that ran to its end gives an empty text.
    if (FFilling) return "Looking at " + Grouped(FLookedAt) + " of " + Counted(FListed, " file", " files");
    if (!FError.empty()) return FError;
    if (FStopped) return "Stopped after " + Grouped(FLookedAt) + " of " + Counted(FListed, " file", " files");
    return {};
}

bool TPreview::CanReplace() const
{
    // Replace dereferences FDirectoryKey on the strength of this test. A preview that was stopped
    // is not refused: the files found until then can be replaced.
    if (FFilling || FReplaced || !FDirectoryKey) return false;
    // Add keeps the changes in the first FChanges rows, and no other kind can be ticked.
    for (std::size_t row = 0; row < FChanges; ++row)
        if (FRows[row].ticked) return true;
    return false;
}

void TPreview::UpdateButtons()
{
    FForm.SetReplaceEnabled(CanReplace());
    FForm.SetTicksEnabled(!FReplaced);
}

void TPreview::Replace()
{
    if (!CanReplace()) return;
    std::vector<AnsiString> names;
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < FChanges; ++row) {
        if (!FRows[row].ticked) continue;
        names.push_back(FRows[row].name);
        rows.push_back(row);
    }
    const TEntryVector entries(std::move(names));
    std::optional<TDirectory> directory;
    try {
        directory.emplace(FSettings.directory);
    } catch (const Exception& e) {
        FForm.ShowMessage(e.Message(), "Error");
        return;
    }
    // The path may lead elsewhere by now. The run then works through the directory opened here, so
    // the one compared is the one changed.
    if (directory->Key() != *FDirectoryKey) {
        FForm.ShowMessage("\"" + FSettings.directory +
                              "\" is not the directory the preview looked at: nothing was "
                              "changed.",
                          "Error");
        return;
    }
    const std::uint64_t bytes = FSettings.subfolders ? TRunUndo::BytesBelow(*directory, entries, FSettings.backups)
                                                     : TRunUndo::Bytes(*directory, entries, FSettings.backups);
    TRunUndo undo(*directory, bytes, FSettings.search,
                  FSettings.replace, TMainCommands::StoreFolder);
    // Asked before anything is switched off or changed, so a No leaves the preview as it was,
    // ready for another try.
    if (!undo.Keeps() && !undo.WhyNot().empty() &&
        !FForm.AskYesNo(undo.WhyNot() + ".\n\nGo on without undo?", "Swapster"))
        return;
    // FReplaced is set only after the run, so until then CanReplace would still allow a Replace;
    // the button and ticks are switched off directly.
    FForm.SetReplaceEnabled(false);
    FForm.SetTicksEnabled(false);
    {
        // The view lives only in this block, so the run's display is gone before the rows are
        // shown with their outcomes.
        const std::unique_ptr<TRunView> view = FForm.ShowRun();
        TReplaceWatch watch(*view, *directory, entries, FRows, rows);
        const auto report = [&](const Exception& e) {
            watch.Error(e);
            view->ReportError(e);
        };
        TStringList workingList;
        if (FSettings.subfolders)
            ReplaceInListed(*directory, entries, FSettings.search, FSettings.replace, FSettings.backups, workingList,
                            report, &watch);
        else
            ReplaceInFiles(*directory, entries, FSettings.search, FSettings.replace, FSettings.backups, workingList,
                           report, &watch);
        undo.End(report, !watch.Stopped());
        if (!undo.Stopped().empty()) view->ReportError(Exception(undo.Stopped()));
        undo.Prune();
    }
    for (std::size_t row = 0; row < FChanges; ++row) {
        TPreviewFile& file = FRows[row];
        if (!file.ticked) {
            file.outcome = TPreviewFile::TOutcome::LeftOut;
            file.outcomeText = "left out";
        } else if (file.outcome == TPreviewFile::TOutcome::None) {
            // TReplaceWatch gives an outcome to each file it is told is done, so a ticked row
            // without one was never reached, as after a stop.
            file.outcome = TPreviewFile::TOutcome::NotStarted;
            file.outcomeText = "not started";
        }
    }
    // From here the rows are a record of the run: no ticks, no second Replace and no new listing,
    // while Totals and ShowSelected turn to the outcomes. It must be set before the calls below,
    // which read it.
    FReplaced = true;
    FForm.ShowFiles();
    UpdateButtons();
    if (FSelected) ShowSelected();
}
