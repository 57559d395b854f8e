/*
 * Undoes one recorded run, or lists the records kept. UndoRun finds the record by ID, by directory
 * or as the last one, makes sure that the directory is the one it was made over, may open a record
 * for the undo itself, and then hands the work to the engine, with a TBatchReport taking progress
 * and errors. A run that cannot be found or matched ends in status 2 before the engine is reached.
 * ListRuns only reads the store and prints a line for each record that has something to show.
 */
#include "BatchUndo.h"

#include "BatchReport.h"
#include "CommandLine.h"
#include "engine/RunUndo.h"
#include "engine/UndoRun.h"
#include "files/EntryVector.h"
#include "text/Exception.h"
#include "text/Printable.h"
#include "undo/UndoFolder.h"
#include "undo/UndoStore.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// 128 plus 2, the number of SIGINT, as shells report a program that Ctrl-C ended.
constexpr int ExitInterrupted = 130;

void PrintLine(std::FILE* stream, const AnsiString& text) { WriteText(stream, EscapeUnprintable(text) + "\n"); }

AnsiString LocalTime(std::int64_t time)
{
    const std::time_t when = static_cast<std::time_t>(time);
    std::tm local{};
#if defined(_WIN32)
    // The Windows function takes the result first, the reverse of localtime_r.
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A run's text as --list-runs shows it, in quotes: cut after MostShown
// bytes (at a character's start), escaped as names are, and a quote in it
// as \x22, so that it cannot pass for the end of the text.
AnsiString Quoted(const AnsiString& text)
{
    constexpr std::size_t MostShown = 40;
    std::size_t end = text.size();
    // A text of 45 bytes is cut to 40; where bytes 39 and 40, counted from 0, make up one
    // character, the cut falls back to 39 bytes.
    if (end > MostShown) {
        end = MostShown;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    AnsiString quoted = "\"";
    // Escaped only after the cut, so that the limit counts the text's own bytes and no escape is
    // split in two.
    for (const char c : EscapeUnprintable(std::string_view(text).substr(0, end))) {
        if (c == '"') quoted += "\\x22";
        else quoted += c;
    }
    // The dots stand outside the closing quote, which tells a cut text from one that itself ends
    // in dots.
    return quoted + (end < text.size() ? "\"..." : "\"");
}

// What a record's entries show as a run's entries, for the progress line.
std::vector<AnsiString> Names(const TUndoRecord& record)
{
    std::vector<AnsiString> names;
    // Walks the record backwards: entries a, b, c give c, b, a, so index 0 names the last one
    // recorded.
    for (auto entry = record.entries.rbegin(); entry != record.entries.rend(); ++entry) names.push_back(entry->name);
    return names;
}

} // namespace

int UndoRun(const char* directoryPath, const AnsiString& id, bool dryRun, bool quiet, bool keepRecord)
{
    try {
        // Looking makes no state folder where the user has none.
        const AnsiString folder = UndoFolder::Default();
        // Stays empty where there is no state folder. A record can come only from the store, and
        // each branch below returns without one, so past them both may be dereferenced.
        std::optional<TUndoStore> store;
        if (TUndoStore::IsIn(folder)) store.emplace(folder);
        std::optional<TDirectory> directory;
        std::optional<TUndoRecord> record;
        if (directoryPath) directory.emplace(directoryPath);
        if (!id.empty()) {
            if (store) record = store->Find(id);
            // With an ID and a directory both must fit: a kept run over another directory is
            // refused just as an unknown ID is.
            if (!record || (directory && !(record->directoryKey == directory->Key()))) {
                PrintLine(stderr, "swapster-batch: no run " + id +
                                      (directory ? AnsiString(" over \"") + directoryPath + "\"" : AnsiString()) +
                                      " is kept to undo (see --list-runs)");
                return ExitUsage;
            }
            if (const AnsiString why = store->Blocked(*record); !why.empty()) {
                PrintLine(stderr, "swapster-batch: " + why);
                return ExitUsage;
            }
        } else if (directory) {
            const TFileKey key = directory->Key();
            if (store) record = store->ToUndo(&key);
            if (!record) {
                PrintLine(stderr, AnsiString("swapster-batch: no run over \"") + directoryPath +
                                      "\" that changed a file is kept to undo (see --list-runs)");
                return ExitUsage;
            }
        } else {
            if (store) record = store->ToUndo(nullptr);
            if (!record) {
                PrintLine(stderr, "swapster-batch: no run that changed a file is kept to undo");
                return ExitUsage;
            }
        }
        if (!directory) {
            directory.emplace(record->directory, true);
            // The recorded path may lead to another directory by now, one moved or made anew under
            // the same name. Comparing keys keeps the undo from touching files there. A directory
            // given by the user was already matched by key above.
            if (!(directory->Key() == record->directoryKey)) {
                PrintLine(stderr, "swapster-batch: \"" + record->directory +
                                      "\" is no longer the directory of the run to undo: give DIR");
                return ExitUsage;
            }
        }
        // Must outlive the report, which refers to it.
        const TEntryVector names(Names(*record));
        std::unique_ptr<TRunUndo> undo;
        if (!dryRun && keepRecord) {
            // The undo is a run of its own, which can be undone in turn; the
            // record it undoes stays until it has ended.
            undo = std::make_unique<TRunUndo>(*directory, record->KeptBytes(), record->replace, record->search,
                                              store->Folder(), record->folder);
            // Said before the engine changes anything; the undo goes on without a record of its
            // own.
            if (!undo->Keeps() && !undo->WhyNot().empty()) PrintLine(stderr, "swapster-batch: " + undo->WhyNot());
        }
        // Not a dry run to the report even when this is one: its dry-run lines describe
        // replacements, and the callback below prints what would be restored.
        TBatchReport report(names, false, !quiet);
        // The arguments select the engine's overload; this is no recursion.
        const TUndoAccount account = ::UndoRun(
            *directory, *store, *record, dryRun, [&report](const Exception& error) { report.Error(error); },
            [dryRun](const AnsiString& shown, const AnsiString& what) {
                // Under a dry run the texts that begin with "would" are its result and go to
                // standard output; everything else goes to standard error.
                PrintLine(dryRun && what.starts_with("would") ? stdout : stderr, shown + ": " + what);
            },
            &report);
        // Settled before the undo's record is ended, so that End and the exit status go by the
        // same answer even if Ctrl-C comes in between. The report is asked too, for a Ctrl-C after
        // the engine last looked.
        const bool stopped = account.stopped || report.Stopped();
        // Ended before Finish, since its errors still go through the report. The last argument is
        // true only where nothing stopped, failed or was reported up to here.
        if (undo)
            undo->End([&report](const Exception& error) { report.Error(error); },
                      !stopped && account.failed == 0 && !report.Failed());
        report.Finish();
        if (undo && !undo->Stopped().empty()) PrintLine(stderr, "swapster-batch: " + undo->Stopped());
        if (!quiet)
            PrintLine(stderr, std::to_string(account.restored) + (dryRun ? " would be restored, " : " restored, ") +
                                  std::to_string(account.changed) + " changed since the run, " +
                                  std::to_string(account.failed) + " failed");
        if (undo) undo->Prune();
        // An interruption outranks failed files: with both, the status is 130.
        if (stopped) return ExitInterrupted;
        return account.failed || report.Failed() ? ExitFailed : 0;
    } catch (const Exception& error) {
        PrintLine(stderr, error.Message());
        return ExitUsage;
    }
}

int ListRuns()
{
    try {
        const AnsiString folder = UndoFolder::Default();
        // No folder means no runs, which is an empty list and not an error.
        if (!TUndoStore::IsIn(folder)) return 0;
        const TUndoStore store(folder);
        for (const TUndoRecord& record : store.Records()) {
            // Asked before the entries are looked at, or a damaged record without any would vanish
            // from the list. Only its ID is shown.
            if (!record.readable) {
                PrintLine(stdout, record.Id() + "  (damaged: its first lines cannot be read)");
                continue;
            }
            if (record.entries.empty()) continue;
            const std::size_t files = record.Files();
            AnsiString notes;
            if (!record.undoes.empty()) notes += " (an undo)";
            // At most one of these two notes appears, and the one naming where the record ends
            // wins. The others may join it, as in " (an undo) (stopped midway)".
            if (!record.stopsAt.empty()) notes += " (kept no record from " + record.stopsAt + " on)";
            else if (!record.whole) notes += " (stopped midway)";
            if (record.damaged > 0) notes += " (" + std::to_string(record.damaged) + " damaged lines left out)";
            // Each part escaped on its own: the texts' quotes are told apart.
            WriteText(stdout, EscapeUnprintable(record.Id() + "  " + LocalTime(record.time) + "  " + record.directory) +
                                  "  " + Quoted(record.search) + " by " + Quoted(record.replace) + " in " +
                                  std::to_string(files) + (files == 1 ? " file" : " files") + EscapeUnprintable(notes) +
                                  "\n");
        }
        return 0;
    } catch (const Exception& error) {
        PrintLine(stderr, error.Message());
        return ExitUsage;
    }
}
