#pragma once

#include "commands/FileList.h"
#include "commands/PreviewSettings.h"
#include "commands/RunView.h"
#include "text/AnsiString.h"

#include <memory>

// What the window's commands need of a main window, whatever its toolkit: the
// texts of its boxes, the Swapster button and menu entry, the file list, its
// message boxes and the way it shows a run.
class TMainForm {
public:
    virtual ~TMainForm() = default;

    // The texts of the search, replacement and mask boxes as they stand, line
    // breaks as CR LF.
    virtual AnsiString SearchText() const = 0;
    virtual AnsiString ReplaceText() const = 0;
    virtual AnsiString MaskText() const = 0;
    // Whether "Create backups" is ticked.
    virtual bool BackupsChecked() const = 0;

    // The Swapster button's state.
    virtual bool ButtonEnabled() const = 0;
    virtual void SetButtonEnabled(bool enabled) = 0;
    // Sets the state of the File menu's Swapster entry.
    virtual void SetMenuEntryEnabled(bool enabled) = 0;
    // Sets the state of the File menu's "Undo last run" entry.
    virtual void SetUndoEntryEnabled(bool enabled) = 0;
    // Sets the state of the File menu's "Preview..." entry.
    virtual void SetPreviewEntryEnabled(bool enabled) = 0;

    // Checks that the shown directory can still be entered; when it cannot,
    // moves the lists to its nearest parent that can and throws an Exception
    // naming it.
    virtual void CheckDirectory() = 0;
    // The file list, whose directory is the shown one.
    virtual TFileList& FileList() = 0;

    // A plain modal box with text and caption and only an OK button, owned by
    // the application's window; returns once the user has closed it.
    virtual void ShowMessage(const AnsiString& text, const AnsiString& caption) = 0;
    // A modal question with text and caption and the buttons Yes and No,
    // owned by the application's window; true where the user chose Yes.
    virtual bool AskYesNo(const AnsiString& text, const AnsiString& caption) = 0;
    // Hands a web or mail address to the user's programs; a failure shows nothing.
    virtual void OpenAddress(const AnsiString& address) = 0;

    // Called as a run starts, before the button is disabled, and as it ends,
    // after the button is enabled again however the run ended: what the window
    // keeps aside for the run, such as where the keyboard focus was.
    virtual void RunStarting() = 0;
    virtual void RunEnded() = 0;
    // Shows the run from now until the view is destroyed: wait cursor, and the
    // progress box once the run lasts.
    virtual std::unique_ptr<TRunView> ShowRun() = 0;
    // Shows the modal Preview window over settings (see TPreview) and
    // returns once it is closed.
    virtual void ShowPreview(const TPreviewSettings& settings) = 0;
};
