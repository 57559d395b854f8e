/*
 * Turns a run's callbacks into terminal output and tallies. FileStarting, EntryRead and
 * FileProgress store the state from which the progress line is drawn; FileDone adds each result to
 * one counter and prints a line for some outcomes, and Account reads the counters at the end. The
 * progress line is redrawn in place with a carriage return, and FShown remembers how much of it
 * may be on screen, so the methods that print a lasting line call Clear first. StopRequested
 * latches Ctrl-C in FStopped, which Account and Stopped then consult.
 */
#include "BatchReport.h"

#include "CommandLine.h"
#include "Console.h"
#include "engine/BytesDone.h"
#include "engine/FileNotes.h"
#include "engine/ReplaceRepeated.h"
#include "text/Printable.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// A run that ends sooner shows no progress; shown, it is redrawn at most
// this often, so that a run of many small files does not wait on the terminal.
constexpr auto ProgressDelay = std::chrono::milliseconds(500);
constexpr auto RedrawEvery = std::chrono::milliseconds(100);

void Write(std::FILE* stream, const AnsiString& text) { WriteText(stream, text); }

// text cut to at most limit bytes, never inside a UTF-8 sequence.
AnsiString Cut(AnsiString text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    // text[end] is the first byte to go, so the cut steps back while that byte continues a
    // character. With a limit of 2, "aé" (61 C3 A9) steps back from A9 to C3 and leaves "a".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

AnsiString Replacements(unsigned count)
{
    return std::to_string(count) + (count == 1 ? " replacement" : " replacements");
}

} // namespace

// Holds a reference to entries, not a copy: the list must outlive the report, and names added to
// it during the run are found by index.
TBatchReport::TBatchReport(const TEntries& entries, bool dryRun, bool showProgress, bool listChanged)
    : FEntries(entries), FDryRun(dryRun), FShowProgress(showProgress && IsTerminal(stderr)), FListChanged(listChanged),
      FStart(std::chrono::steady_clock::now())
{
}

bool TBatchReport::StopRequested(std::size_t)
{
    // Latched: once set, later calls answer true without asking again or repeating the work below.
    if (!FStopped && Interrupted()) {
        FStopped = true;
        // Before the file in hand drops its temporaries: their blocks are
        // freed once the prompt is back, not while the user waits for it.
        FreeAfterTheEnd();
    }
    return FStopped;
}

void TBatchReport::FileStarting(std::size_t index, std::size_t count)
{
    FDone = index;
    FCount = count;
    FFileStart = std::chrono::steady_clock::now();
    // Otherwise the last file's position would show behind the new file's name.
    FInFile.clear();
}

void TBatchReport::EntryRead(std::size_t, const AnsiString& name)
{
    FName = name;
    Progress();
}

void TBatchReport::FileProgress(std::size_t, std::uint64_t done, std::uint64_t size)
{
    // A file that goes by quickly shows none of it.
    if (std::chrono::steady_clock::now() - FFileStart < ProgressDelay) return;
    FInFile = BytesDone(done, size);
    Progress();
}

void TBatchReport::FileDone(std::size_t index, const TFileResult& result)
{
    // Of the outcomes, only Changed goes on to the listing below; the others are finished inside
    // the switch.
    switch (result.outcome) {
    case TFileResult::TOutcome::NoMatch:
        ++FNoMatch;
        return;
    case TFileResult::TOutcome::Failed:
        ++FFailed;
        return;
    case TFileResult::TOutcome::Stopped:
        ++FStoppedFiles;
        return;
    case TFileResult::TOutcome::Binary:
        ++FBinary;
        Clear();
        Write(stderr, EscapeUnprintable(FEntries.Strings(index)) + ": binary, left alone\n");
        return;
    case TFileResult::TOutcome::OwnBackup:
        ++FOwnBackups;
        // A real run only counts its own backups; the line is for a dry run.
        if (!FDryRun) return;
        Clear();
        Write(stdout, EscapeUnprintable(FEntries.Strings(index)) + ": this run's backup of " +
                          EscapeUnprintable(result.backupOf) + ", left as written\n");
        return;
    case TFileResult::TOutcome::Changed:
        ++FChanged;
        break;
    }
    if (!FDryRun || !FListChanged) return;
    const AnsiString name = FEntries.Strings(index);
    AnsiString line = EscapeUnprintable(name) + ": ";
    if (!result.encoding.empty()) line += EscapeUnprintable(result.encoding) + ", ";
    line += Replacements(result.replacements);
    if (const AnsiString notes = FileNotes(result, EscapeUnprintable(name + ".BAK")); !notes.empty())
        line += ", " + notes;
    Clear();
    Write(stdout, line + "\n");
}

void TBatchReport::NotEntered(const AnsiString& name, const AnsiString& why)
{
    Clear();
    Write(stderr, EscapeUnprintable(name) + ": " + why + "\n");
}

void TBatchReport::Error(const Exception& error)
{
    FErrors = true;
    Clear();
    Write(stderr, EscapeUnprintable(error.Message()) + "\n");
}

void TBatchReport::Finish() { Clear(); }

bool TBatchReport::Stopped() const { return FStopped || Interrupted(); }

AnsiString TBatchReport::Account(std::size_t listed) const
{
    AnsiString text = std::to_string(FChanged) + (FDryRun ? " would change, " : " changed, ") +
                      std::to_string(FNoMatch) + " without a match, " + std::to_string(FFailed) + " failed";
    if (FBinary) text += ", " + std::to_string(FBinary) + " binary left alone";
    if (FOwnBackups)
        text += ", " + std::to_string(FOwnBackups) + (FOwnBackups == 1 ? " backup" : " backups") +
                " of this run left as written";
    if (FStoppedFiles) text += ", " + std::to_string(FStoppedFiles) + " stopped";
    // A file finished has gone into exactly one of these six counters, so the sum is the files
    // dealt with: of 10 listed, 3 changed, 4 without a match and 1 stopped leave 2 not started.
    // The comparison below also keeps the unsigned subtraction from wrapping.
    const std::size_t done = FChanged + FNoMatch + FFailed + FBinary + FOwnBackups + FStoppedFiles;
    if (FStopped && done < listed) text += ", " + std::to_string(listed - done) + " not started";
    return text;
}

void TBatchReport::Progress()
{
    if (!FShowProgress) return;
    const auto now = std::chrono::steady_clock::now();
    // A drawing skipped here loses nothing: the state stays in the fields, and the next call that
    // is due shows the newest.
    if (now - FStart < ProgressDelay || now - FDrawn < RedrawEvery) return;
    FDrawn = now;
    std::size_t columns = TerminalColumns(stderr);
    // Besides giving a usable width, this keeps columns - 1 below from wrapping around to a huge
    // limit.
    if (columns == 0) columns = 80;
    AnsiString shown = std::to_string(FDone) + "/" + std::to_string(FCount) + " " + EscapeUnprintable(FName);
    if (!FInFile.empty()) shown += ": " + FInFile;
    // A byte takes at most one column, so the line never wraps.
    const AnsiString text = Cut(shown, columns - 1);
    AnsiString line = "\r" + text;
    if (text.size() < FShown) line.append(FShown - text.size(), ' ');
    // The widest since the last Clear, not the latest: after texts of 30 and then 22 bytes it
    // stays 30, so that Clear blanks out both.
    FShown = std::max(FShown, text.size());
    Write(stderr, line);
}

void TBatchReport::Clear()
{
    // With nothing drawn, not even a carriage return is written, which keeps such bytes out of
    // standard error sent to a file.
    if (FShown == 0) return;
    Write(stderr, "\r" + AnsiString(FShown, ' ') + "\r");
    FShown = 0;
}
