#pragma once

#include "commands/MainForm.h"
#include "text/AnsiString.h"
#include "text/StringList.h"

#include <functional>
#include <memory>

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

    // As the File menu opens: its Swapster entry takes the button's state.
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
    // alone), one box names them, at most ten and how many more.
    void Replace();

    // The About box: version, credit and homepage, captioned "About".
    void About();
    // Hands the homepage, or the mail address, to the user's programs.
    void OpenHomepage();
    void OpenEmail();

private:
    // Lists the shown directory under mask in the file list, repainted at once.
    void ShowFiles(const AnsiString& mask);

    TMainForm& FForm;
    bool FRunning = false;
};
