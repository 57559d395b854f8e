#pragma once

#include "commands/MainForm.h"
#include "text/AnsiString.h"
#include "text/StringList.h"

#include <functional>
#include <memory>

class TRunUndo;

// Makes the working list of each run; it throws std::bad_alloc when there is
// no memory for one. Tests put another in its place to make that happen.
extern std::function<std::unique_ptr<TStringList>()> NewWorkingList;

// The main window's commands without its toolkit: the enable rule, the Replace
// command's steps around the run, and the Help commands. Each window's
// handlers call these on itself.
class TMainCommands {
public:
    // Where Help > Homepage and Help > E-mail lead, set when the build is configured.
    static const AnsiString Homepage;
    static const AnsiString Email;

    // Works on form, which outlives it.
    explicit TMainCommands(TMainForm& form);

    // The enable rule: the button is enabled exactly when both the search text
    // and the mask are non-empty; the mask is not read when the search text is empty.
    void SearchOrMaskChanged();

    // As the File menu opens: its Swapster and Preview entries take the
    // button's state, and "Undo last run" is enabled outside a run where the
    // shown directory has the record of a run that changed a file.
    void FileMenuOpening();

    // As the window becomes the active one: outside a run, a shown directory
    // that can no longer be entered is left for its nearest parent, and the
    // form's CheckDirectory throws an Exception naming it. During a run the
    // directory stays put: its files are opened by name.
    void WindowActivated();

    // The Replace command: lists the directory under the mask box's text and
    // runs the replacement over those files with the boxes' texts and the
    // backup switch as they stand now, reporting each failing file through the
    // run's view. Afterwards the file list shows all files again and the
    // button is enabled, however the run ended. Only the "Memory allocation
    // error!" box if the working list cannot be made. A directory that can no
    // longer be entered is not run over: the form's CheckDirectory throws.
    // After a run in which binary files held the search text (and were left
    // alone), one box names them, at most ten and how many more. The run
    // keeps an undo record; where it cannot, a question says why and lets the
    // user go on without one or stop before anything is read.
    void Replace();

    // The Preview command: where the button is enabled, opens the Preview
    // window over the shown directory with the boxes' texts, the mask and
    // the backup switch as they stand now (see TPreview); afterwards the file
    // list shows all files again, read anew. A directory that can no longer
    // be entered is not looked at: the form's CheckDirectory throws.
    void Preview();

    // The "Undo last run" command: asks once, naming the shown directory's
    // last run, then undoes it as a run of its own (the progress box, an
    // error box for each file that fails or changed since the run, its own
    // undo record) and shows all files again. A directory without a record
    // gets a box that says so.
    void UndoLastRun();

    // Where the undo records are kept: the user's own where empty. For tests.
    static AnsiString StoreFolder;

    // The About box: version, credit and homepage, captioned "About".
    void About();
    // Hands the homepage, or the mail address, to the user's programs.
    void OpenHomepage();
    void OpenEmail();

private:
    // Lists the shown directory under mask in the file list, repainted at once.
    void ShowFiles(const AnsiString& mask);
    // Whether the run goes on where undo cannot keep its record: the user
    // is asked.
    bool GoOnWithoutUndo(const TRunUndo& undo);
    // The steps around a run: the button off and the form told, and back
    // however the run ends.
    void AroundRun(const std::function<void()>& run);

    TMainForm& FForm;
    bool FRunning = false;
};
