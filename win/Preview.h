#pragma once

#include "commands/Preview.h"
#include "commands/PreviewForm.h"
#include "win/ChangesBox.h"

#include <memory>

#include <windows.h>

// The Preview window on Win32: the files a run would change as its dry run
// finds them, each with a tick box, its replacements and notes, then the
// files it would fail on and the binary ones (a list view); the changes of
// the file selected (a rich edit box), the totals; Cancel while the list
// fills, Replace over the ticked files, Close; "Include subfolders",
// unticked, which lists the directories below too once ticked. Modal over its owner,
// resizable, made anew each time. The keyboard works as in a dialog box: Tab
// through list, changes and buttons, Alt and a marked letter, Space ticks,
// Escape closes.
class TfrmPreview : private TPreviewForm {
public:
    // Over settings, owned by owner, in font (which outlives it); hidden.
    TfrmPreview(const TPreviewSettings& settings, HWND owner, HFONT font);
    ~TfrmPreview() override;
    TfrmPreview(const TfrmPreview&) = delete;
    TfrmPreview& operator=(const TfrmPreview&) = delete;

    // Shows the window modal over its owner, fills its list, and returns
    // once it is closed.
    void ShowModal();
    // Shows it without a loop of its own, for tests: the list fills as the
    // caller handles the messages.
    void Show();

    HWND Handle() const { return FHandle; }
    // Whether it has been closed.
    bool Closed() const { return FClosed; }
    TPreview& Preview() { return FPreview; }

    // Replace over the ticked files (see TPreview::Replace).
    void cmdReplaceClick(HWND Sender);
    // Stops the filling.
    void cmdCancelClick(HWND Sender);
    // Closes the window; while the list fills, once its run has stopped.
    void cmdCloseClick(HWND Sender);
    // Shows the changes of the selected file.
    void lstFilesSelect(HWND Sender);
    // "Include subfolders" ticked or unticked: the list made anew.
    void chkSubfoldersClick(HWND Sender);

    // The components; the list's rows are the preview's.
    HWND lblFiles = nullptr;
    HWND lstFiles = nullptr;
    HWND lblChanges = nullptr;
    HWND txtChanges = nullptr;
    HWND lblTotals = nullptr;
    HWND lblStatus = nullptr;
    HWND chkSubfolders = nullptr;
    HWND cmdCancel = nullptr;
    HWND cmdReplace = nullptr;
    HWND cmdClose = nullptr;

private:
    void ShowFiles() override;
    void ClearFiles() override;
    void HandleEvents() override;
    void ShowChanges(const TShownParts& parts) override;
    void SetReplaceEnabled(bool enabled) override;
    void SetCancelEnabled(bool enabled) override;
    void SetTicksEnabled(bool enabled) override;
    void ShowMessage(const AnsiString& text, const AnsiString& caption) override;
    bool AskYesNo(const AnsiString& text, const AnsiString& caption) override;
    std::unique_ptr<TRunView> ShowRun() override;

    void CreateComponents();
    // Places the components in the client area as it is now.
    void Layout();
    void Fill();
    // Once the list is full: closes the window where Escape came meanwhile,
    // else selects the first file if none is.
    void Filled();
    // Sets the texts and tick box of row from the preview.
    void ShowRow(std::size_t row);
    // Handles one message for the window, as a dialog box would.
    void Dispatch(MSG& message);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Notified(const NMHDR& header);
    void Command(UINT id, UINT code);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);

    TPreview FPreview;
    HWND FOwner;
    HFONT FFont;
    std::unique_ptr<TChangesBox> FChanges;
    HWND FHandle = nullptr;
    // The control that had the keyboard as the window went inactive.
    HWND FLastFocus = nullptr;
    int FDpi = 96;
    bool FStarted = false;
    bool FClosed = false;
    bool FCloseWhenFilled = false;
    // Rows and ticks being set from the preview, not by the user.
    bool FSyncing = false;
    bool FTicks = true;
    bool FCancel = false;
};
