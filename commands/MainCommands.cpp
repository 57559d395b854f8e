#include "commands/MainCommands.h"

#include "engine/ReplaceInFiles.h"

#include <new>
#include <utility>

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
    FForm.SetButtonEnabled(false);
    // Declared after the list, so it runs before the list is released.
    const TScopeExit restore([this] {
        FForm.SetFileMask("*.*");
        FForm.SetButtonEnabled(true);
        FForm.RunEnded();
    });
    // Declared after the guard, so the progress box and the wait cursor are
    // gone before the list is restored; made before the listing, which is
    // part of the run's work.
    const std::unique_ptr<TRunView> view = FForm.ShowRun();
    FForm.SetFileMask(mask);
    ReplaceInFiles(
        FForm.FileItems(), search, replace, backups, *workingList,
        [&view](const Exception& e) { view->ReportError(e); }, view.get());
}

void TMainCommands::About()
{
    FForm.ShowMessage("Swapster v1.00\nWritten by the Swapster developers.\n\n" + Homepage + "\n", "About");
}

void TMainCommands::OpenHomepage() { FForm.OpenAddress(Homepage); }

void TMainCommands::OpenEmail() { FForm.OpenAddress(Email); }
