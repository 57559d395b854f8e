#pragma once

#include "commands/RunView.h"
#include "commands/ShownPart.h"
#include "text/AnsiString.h"

#include <memory>

// What a preview needs of its window, whatever its toolkit: the list of files
// brought in line with the preview's, the changes of one file, its buttons,
// its boxes and the way it shows a run.
class TPreviewForm {
public:
    virtual ~TPreviewForm() = default;

    // Brings the rows in line with the preview's files (the rows it added,
    // at the places TPreview::TakeAdded tells, and every row's cells and
    // tick), and the totals and status lines with its own.
    virtual void ShowFiles() = 0;
    // Empties the list, the changes and the totals, for a list made anew.
    virtual void ClearFiles() = 0;
    // Handles the events waiting and returns, while the list fills: Cancel,
    // ticks, the selection, the window's painting.
    virtual void HandleEvents() = 0;
    // Shows parts as the selected file's changes.
    virtual void ShowChanges(const TShownParts& parts) = 0;
    // The state of the Replace and Cancel buttons, and of the tick boxes.
    virtual void SetReplaceEnabled(bool enabled) = 0;
    virtual void SetCancelEnabled(bool enabled) = 0;
    virtual void SetTicksEnabled(bool enabled) = 0;
    // A plain box with text and caption and an OK button, over the window.
    virtual void ShowMessage(const AnsiString& text, const AnsiString& caption) = 0;
    // A question with Yes and No over the window; true for Yes.
    virtual bool AskYesNo(const AnsiString& text, const AnsiString& caption) = 0;
    // Shows a run over the window from now until the view is destroyed, as
    // the main window does: wait cursor, progress box, error boxes.
    virtual std::unique_ptr<TRunView> ShowRun() = 0;
};
