#include "commands/MainCommands.h"

#include "engine/BytesDone.h"
#include "engine/ReplaceInFiles.h"
#include "engine/RunUndo.h"
#include "engine/UndoRun.h"
#include "undo/UndoFolder.h"
#include "undo/UndoStore.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <new>
#include <string>
#include <utility>
#include <vector>

std::function<std::unique_ptr<TStringList>()> NewWorkingList = [] { return std::make_unique<TStringList>(); };

const AnsiString TMainCommands::Homepage = SWAPSTER_HOMEPAGE;
const AnsiString TMainCommands::Email = SWAPSTER_EMAIL;
AnsiString TMainCommands::StoreFolder;

namespace {

// Runs an action when it goes out of scope, however the scope is left.
class TScopeExit {
public:
    explicit TScopeExit(std::function<void()> action) : FAction(std::move(action)) {}
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    ~TScopeExit()
    {
        try {
            FAction();
        } catch (...) {
            // Whatever ended the scope is the error that matters.
        }
    }

private:
    std::function<void()> FAction;
};

// The run's view, which also keeps the names of the binary files that held
// the search text and were left alone, and counts what became of the files.
class TBinaryFilesKept : public TRunObserver {
public:
    TBinaryFilesKept(TRunView& view, const TEntries& entries) : FView(view), FEntries(entries) {}

    bool StopRequested(std::size_t index) override
    {
        const bool stop = FView.StopRequested(index);
        FStopped = FStopped || stop;
        return stop;
    }
    void FileStarting(std::size_t index, std::size_t count) override { FView.FileStarting(index, count); }
    void EntryRead(std::size_t index, const AnsiString& name) override { FView.EntryRead(index, name); }
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override
    {
        FView.FileProgress(index, done, size);
    }
    void WritingToDisk() override { FView.WritingToDisk(); }
    void FileDone(std::size_t index, const TFileResult& result) override
    {
        FView.FileDone(index, result);
        if (result.outcome == TFileResult::TOutcome::Binary) FNames.push_back(FEntries.Strings(index));
        if (result.outcome == TFileResult::TOutcome::Stopped) return;
        ++FDone;
        if (result.outcome == TFileResult::TOutcome::Changed) ++FChanged;
        if (result.outcome == TFileResult::TOutcome::Failed) ++FFailed;
    }

    // After a stopped run: "Stopped after 197 of 4,000 files: 197 changed,
    // 0 failed".
    AnsiString StoppedMessage() const
    {
        const std::size_t count = FEntries.Count();
        return "Stopped after " + Grouped(FDone) + " of " + Grouped(count) + (count == 1 ? " file: " : " files: ") +
               Grouped(FChanged) + " changed, " + Grouped(FFailed) + " failed";
    }

    const std::vector<AnsiString>& Names() const { return FNames; }
    // Whether the run was asked to stop.
    bool Stopped() const { return FStopped; }

private:
    TRunView& FView;
    const TEntries& FEntries;
    std::vector<AnsiString> FNames;
    bool FStopped = false;
    std::size_t FDone = 0;
    std::size_t FChanged = 0;
    std::size_t FFailed = 0;
};

// The most binary files that the box after a run names one by one.
constexpr std::size_t MostBinaryNamed = 10;

AnsiString BinaryFilesMessage(const std::vector<AnsiString>& names)
{
    AnsiString text = names.size() == 1
                          ? "This file holds the search text but was left alone because it holds binary data:\n\n"
                          : "These files hold the search text but were left alone because they hold binary data:\n\n";
    const std::size_t named = std::min(names.size(), MostBinaryNamed);
    for (std::size_t i = 0; i < named; ++i) text += names[i] + "\n";
    if (names.size() > named) text += "and " + std::to_string(names.size() - named) + " more\n";
    return text;
}

// What an undo did: "Restored 197 files; 2 changed since the run were left
// as they are".
AnsiString UndoMessage(const TUndoAccount& account)
{
    AnsiString text = account.stopped ? "Undo stopped: restored " : "Restored ";
    text += Grouped(account.restored) + (account.restored == 1 ? " file" : " files");
    if (account.changed > 0)
        text += "; " + Grouped(account.changed) +
                (account.changed == 1 ? " changed since the run was left as it is"
                                      : " changed since the run were left as they are");
    if (account.failed > 0) text += "; " + Grouped(account.failed) + " failed";
    return text;
}

// The question before an undo: the run's time of day, its date too where it
// was not today.
AnsiString UndoQuestion(const TUndoRecord& record)
{
    const std::time_t when = static_cast<std::time_t>(record.time);
    const std::time_t now = std::time(nullptr);
    std::tm then = *std::localtime(&when);
    const std::tm today = *std::localtime(&now);
    const bool sameDay = then.tm_year == today.tm_year && then.tm_yday == today.tm_yday;
    char time[32];
    std::strftime(time, sizeof time, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &then);
    const std::size_t files = record.Files();
    return AnsiString("Undo the run of ") + time + " that replaced \"" + record.search + "\" by \"" + record.replace +
           "\" in " + std::to_string(files) + (files == 1 ? " file?" : " files?");
}

// The store, the directory made current and its last record, where there is one.
struct TLastRun {
    std::optional<TDirectory> directory;
    std::optional<TUndoStore> store;
    std::optional<TUndoRecord> record;
};

// Throws Exception naming the directory or the store where it cannot open one.
void FindLastRun(TLastRun& last)
{
    last.directory.emplace(".");
    const AnsiString folder = TMainCommands::StoreFolder.empty() ? UndoFolder::Default() : TMainCommands::StoreFolder;
    if (!TUndoStore::IsIn(folder)) return;
    last.store.emplace(folder);
    const TFileKey key = last.directory->Key();
    last.record = last.store->ToUndo(&key);
}

} // namespace

TMainCommands::TMainCommands(TMainForm& form) : FForm(form) {}

void TMainCommands::SearchOrMaskChanged()
{
    if (FForm.SearchText().empty()) {
        FForm.SetButtonEnabled(false);
        return;
    }
    FForm.SetButtonEnabled(!FForm.MaskText().empty());
}

void TMainCommands::FileMenuOpening()
{
    FForm.SetMenuEntryEnabled(FForm.ButtonEnabled());
    FForm.SetPreviewEntryEnabled(FForm.ButtonEnabled());
    bool undoable = false;
    if (!FRunning) {
        try {
            TLastRun last;
            FindLastRun(last);
            undoable = last.record.has_value();
        } catch (const Exception&) {
            // No store to be had, or the directory has gone: nothing to undo.
        }
    }
    FForm.SetUndoEntryEnabled(undoable);
}

void TMainCommands::WindowActivated()
{
    if (!FRunning) FForm.CheckDirectory();
}

void TMainCommands::Replace()
{
    // Over a directory that has gone, the run would find no files and say nothing.
    FForm.CheckDirectory();
    const AnsiString search = FForm.SearchText();
    const AnsiString replace = FForm.ReplaceText();
    const AnsiString mask = FForm.MaskText();
    const bool backups = FForm.BackupsChecked();

    std::unique_ptr<TStringList> workingList;
    try {
        workingList = NewWorkingList();
    } catch (const std::bad_alloc&) {
    }
    if (!workingList) {
        FForm.ShowMessage("Memory allocation error!", "Error");
        return;
    }
    std::vector<AnsiString> binary;
    AnsiString stopped;
    AroundRun([&] {
        // Made before the listing, which is part of the run's work.
        const std::unique_ptr<TRunView> view = FForm.ShowRun();
        ShowFiles(mask);
        TBinaryFilesKept watch(*view, FForm.FileList().Items());
        // The directory the file list has made current, as the run opens it.
        std::optional<TDirectory> directory;
        try {
            directory.emplace(".");
        } catch (const Exception& error) {
            view->ReportError(error);
            return;
        }
        const TEntries& entries = FForm.FileList().Items();
        TRunUndo undo(*directory, TRunUndo::Bytes(*directory, entries, backups), search, replace, StoreFolder);
        if (!GoOnWithoutUndo(undo)) return;
        const auto report = [&view](const Exception& e) { view->ReportError(e); };
        ReplaceInFiles(*directory, entries, search, replace, backups, *workingList, report, &watch);
        undo.End(report, !watch.Stopped());
        if (!undo.Stopped().empty()) view->ReportError(Exception(undo.Stopped()));
        undo.Prune();
        binary = watch.Names();
        if (watch.Stopped()) stopped = watch.StoppedMessage();
    });
    // Once the window is itself again: one box for the run, not one a file.
    if (!stopped.empty()) FForm.ShowMessage(stopped, "Swapster");
    if (!binary.empty()) FForm.ShowMessage(BinaryFilesMessage(binary), "Swapster");
}

void TMainCommands::Preview()
{
    FForm.CheckDirectory();
    TPreviewSettings settings;
    settings.search = FForm.SearchText();
    settings.mask = FForm.MaskText();
    // The menu entry follows the button only as the menu opens.
    if (settings.search.empty() || settings.mask.empty()) return;
    settings.directory = FForm.FileList().Directory();
    settings.replace = FForm.ReplaceText();
    settings.backups = FForm.BackupsChecked();
    FForm.ShowPreview(settings);
    // The backups and files a Replace there may have made.
    ShowFiles("*.*");
}

void TMainCommands::UndoLastRun()
{
    FForm.CheckDirectory();
    TLastRun last;
    try {
        FindLastRun(last);
    } catch (const Exception& error) {
        FForm.ShowMessage(error.Message(), "Error");
        return;
    }
    if (!last.record) {
        FForm.ShowMessage("No run over this directory that changed a file is kept to undo.", "Swapster");
        return;
    }
    if (!FForm.AskYesNo(UndoQuestion(*last.record), "Swapster")) return;
    std::optional<TUndoAccount> done;
    AroundRun([&] {
        const std::unique_ptr<TRunView> view = FForm.ShowRun();
        // The undo is a run of its own, which can be undone in turn.
        TRunUndo undo(*last.directory, last.record->KeptBytes(), last.record->replace, last.record->search,
                      last.store->Folder(), last.record->folder);
        if (!GoOnWithoutUndo(undo)) return;
        const auto report = [&view](const Exception& e) { view->ReportError(e); };
        const TUndoAccount account = UndoRun(
            *last.directory, *last.store, *last.record, false, report,
            [&report](const AnsiString& shown, const AnsiString& what) { report(Exception(shown + ": " + what)); },
            view.get());
        // An undo cut short is finished by the next one.
        undo.End(report, !account.stopped && account.failed == 0);
        if (!undo.Stopped().empty()) view->ReportError(Exception(undo.Stopped()));
        undo.Prune();
        done = account;
    });
    if (done) FForm.ShowMessage(UndoMessage(*done), "Swapster");
}

bool TMainCommands::GoOnWithoutUndo(const TRunUndo& undo)
{
    if (undo.Keeps() || undo.WhyNot().empty()) return true;
    return FForm.AskYesNo(undo.WhyNot() + ".\n\nGo on without undo?", "Swapster");
}

void TMainCommands::AroundRun(const std::function<void()>& run)
{
    FForm.RunStarting();
    FRunning = true;
    FForm.SetButtonEnabled(false);
    // The progress box and the wait cursor, made by run, are gone before the
    // list is restored.
    const TScopeExit restore([this] {
        ShowFiles("*.*");
        FForm.SetButtonEnabled(true);
        FForm.RunEnded();
        FRunning = false;
    });
    run();
}

void TMainCommands::ShowFiles(const AnsiString& mask)
{
    FForm.FileList().SetMask(mask);
    FForm.FileList().Refresh();
}

void TMainCommands::About()
{
    FForm.ShowMessage("Swapster v1.00\nWritten by the Swapster developers.\n\n" + Homepage + "\n", "About");
}

void TMainCommands::OpenHomepage() { FForm.OpenAddress(Homepage); }

void TMainCommands::OpenEmail() { FForm.OpenAddress(Email); }
