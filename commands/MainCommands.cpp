#include "commands/MainCommands.h"

#include "engine/ReplaceInFiles.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

std::function<std::unique_ptr<TStringList>()> NewWorkingList = [] { return std::make_unique<TStringList>(); };

const AnsiString TMainCommands::Homepage = SWAPSTER_HOMEPAGE;
const AnsiString TMainCommands::Email = SWAPSTER_EMAIL;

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
// the search text and were left alone.
class TBinaryFilesKept : public TRunObserver {
public:
    TBinaryFilesKept(TRunView& view, const TEntries& entries) : FView(view), FEntries(entries) {}

    bool StopRequested(std::size_t index) override { return FView.StopRequested(index); }
    void FileStarting(std::size_t index, std::size_t count) override { FView.FileStarting(index, count); }
    void EntryRead(std::size_t index, const AnsiString& name) override { FView.EntryRead(index, name); }
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override
    {
        FView.FileProgress(index, done, size);
    }
    void FileDone(std::size_t index, const TFileResult& result) override
    {
        FView.FileDone(index, result);
        if (result.outcome == TFileResult::TOutcome::Binary) FNames.push_back(FEntries.Strings(index));
    }

    const std::vector<AnsiString>& Names() const { return FNames; }

private:
    TRunView& FView;
    const TEntries& FEntries;
    std::vector<AnsiString> FNames;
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

void TMainCommands::FileMenuOpening() { FForm.SetMenuEntryEnabled(FForm.ButtonEnabled()); }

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
    FForm.RunStarting();
    FRunning = true;
    FForm.SetButtonEnabled(false);
    std::vector<AnsiString> binary;
    {
        // Declared after the list, so it runs before the list is released.
        const TScopeExit restore([this] {
            ShowFiles("*.*");
            FForm.SetButtonEnabled(true);
            FForm.RunEnded();
            FRunning = false;
        });
        // Declared after the guard, so the progress box and the wait cursor are
        // gone before the list is restored; made before the listing, which is
        // part of the run's work.
        const std::unique_ptr<TRunView> view = FForm.ShowRun();
        TBinaryFilesKept watch(*view, FForm.FileList().Items());
        ShowFiles(mask);
        ReplaceInFiles(
            FForm.FileList().Items(), search, replace, backups, *workingList,
            [&view](const Exception& e) { view->ReportError(e); }, &watch);
        binary = watch.Names();
    }
    // Once the window is itself again: one box for the run, not one a file.
    if (!binary.empty()) FForm.ShowMessage(BinaryFilesMessage(binary), "Swapster");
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
