/*
 * Turns the old and new text of each watched file into unified diff output, while passing the
 * run's events on to another observer. WatchText opens a fresh collector for one file, hunks
 * gather in it as finished text, and FileDone prints the headers and hunks together if that file
 * changed. One collector exists at a time, tied to its entry by FIndex, so a file has to be done
 * before the next one is watched.
 */
#include "BatchDiff.h"

#include "CommandLine.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::size_t Context = 3;

// The colours of git's diff: headers bold, hunk lines cyan, removed lines
// red, added green.
const char Bold[] = "\033[1m";
const char Cyan[] = "\033[36m";
const char Red[] = "\033[31m";
const char Green[] = "\033[32m";
const char Reset[] = "\033[m";

// line, its line end after the colour's end where it is coloured.
AnsiString Painted(const char* colour, std::string_view line, bool painted)
{
    if (!painted) return AnsiString(line);
    const bool ends = !line.empty() && line.back() == '\n';
    if (ends) line.remove_suffix(1);
    return AnsiString(colour) + AnsiString(line) + Reset + (ends ? "\n" : "");
}

} // namespace

// The callback holds this, so the object must stay where it was built. FHunks is declared before
// FDiff and so already exists when FDiff is constructed, and outlives it.
TBatchDiff::TFileDiff::TFileDiff(bool colour)
    : FColour(colour), FDiff(Context, [this](const TLineDiff::THunk& hunk) {
          auto range = [](std::uint64_t start, std::uint64_t count) {
              std::string text = std::to_string(start);
            // A count of 1 is left out: start 12 gives "12" for one line, "12,3" for three and
            // "12,0" for none.
            if (count != 1) text.append(",").append(std::to_string(count));
            return text;
          };
          FHunks += Painted(
              Cyan, "@@ -" + range(hunk.oldStart, hunk.oldCount) + " +" + range(hunk.newStart, hunk.newCount) + " @@\n",
              FColour);
          for (const TLineDiff::TLine& line : hunk.lines) {
              const char* colour = line.kind == '-' ? Red : line.kind == '+' ? Green : nullptr;
              const AnsiString text = line.kind + line.text;
              FHunks += colour ? Painted(colour, text, FColour) : text;
              // The added line break comes first because the text has none of its own; without it
              // the marker would run on from the last line.
              if (line.text.empty() || line.text.back() != '\n') FHunks += "\n\\ No newline at end of file\n";
          }
      })
{
}

void TBatchDiff::TFileDiff::OldText(std::string_view text) { FDiff.Old(text); }

void TBatchDiff::TFileDiff::NewText(std::string_view text) { FDiff.New(text); }

void TBatchDiff::TFileDiff::Verify(const TFileResult&) { FDiff.Finish(); }

TBatchDiff::TBatchDiff(const TEntries& entries, TRunObserver& report, bool colour)
    : FEntries(entries), FReport(report), FColour(colour)
{
}

bool TBatchDiff::StopRequested(std::size_t index) { return FReport.StopRequested(index); }

void TBatchDiff::FileStarting(std::size_t index, std::size_t count) { FReport.FileStarting(index, count); }

void TBatchDiff::EntryRead(std::size_t index, const AnsiString& name) { FReport.EntryRead(index, name); }

void TBatchDiff::FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size)
{
    FReport.FileProgress(index, done, size);
}

TTextWatch* TBatchDiff::WatchText(std::size_t index)
{
    FIndex = index;
    // Built in place, which ends any earlier collector; the pointer returned holds until FileDone
    // for this index or the next WatchText.
    FFile.emplace(FColour);
    return &*FFile;
}

void TBatchDiff::FileDone(std::size_t index, const TFileResult& result)
{
    FReport.FileDone(index, result);
    // An empty FIndex equals no index, so a file that was never watched prints nothing.
    if (result.outcome == TFileResult::TOutcome::Changed && FFile && FIndex == index) {
        const AnsiString name = FEntries.Strings(index);
        AnsiString text;
        if (!result.encoding.empty())
            text += Painted(Bold,
                            name + ": " + result.encoding +
                                ", shown decoded as UTF-8 (patch does not apply to its "
                                "bytes)\n",
                            FColour);
        text += Painted(Bold, "--- " + Quoted("a/", name) + "\n", FColour);
        text += Painted(Bold, "+++ " + Quoted("b/", name) + "\n", FColour);
        text += FFile->Hunks();
        WriteText(stdout, text);
    }
    // Done for every outcome, so the hunks of a failed file are dropped unprinted.
    if (FIndex == index) {
        FFile.reset();
        FIndex.reset();
    }
}

AnsiString TBatchDiff::Quoted(const AnsiString& prefix, const AnsiString& name)
{
    bool plain = true;
    // Read as unsigned, bytes from 0x80 up count as plain, so a UTF-8 name without special
    // characters stays unquoted.
    for (const unsigned char c : name) plain = plain && c > ' ' && c != 0x7F && c != '"' && c != '\\';
    if (plain) return prefix + name;
    // The prefix goes inside the quotes: "a/my page.htm".
    AnsiString quoted = "\"" + prefix;
    for (const unsigned char c : name) {
        switch (c) {
        case '"':
        case '\\':
            quoted += '\\';
            quoted += static_cast<char>(c);
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        default:
            if (c < ' ' || c == 0x7F) {
                char octal[8];
                // Always three digits, so byte 1 followed by the character 7 gives \0017 and the 7
                // is not taken into the escape.
                std::snprintf(octal, sizeof octal, "\\%03o", c);
                quoted += octal;
            } else {
                quoted += static_cast<char>(c);
            }
        }
    }
    return quoted + "\"";
}
