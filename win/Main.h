#pragma once

#include "commands/MainCommands.h"
#include "commands/MainForm.h"
#include "win/DirectoryListBox.h"
#include "win/DriveComboBox.h"
#include "win/FileListBox.h"

#include <memory>

#include <windows.h>

// The main window on Win32: the drive, directory and file lists, the two text
// boxes, the mask, the backup switch and the Swapster button, with their menu,
// laid out from the window's description at 96 pixels per inch and scaled to
// the screen's. The keyboard works as in a dialog box: Tab through the
// components, Alt and a marked letter, Enter on the focused button; the focus
// starts on the drive list.
class TfrmMain : private TMainForm {
public:
    // Creates the window, hidden, centred on the screen, and runs FormCreate;
    // an Exception from it goes to the error display and the window stays.
    TfrmMain();
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The window.
    HWND Handle() const;

    // The Replace command (see TMainCommands::Replace), with a wait cursor
    // and a progress box with Cancel once the run lasts (see TRunProgress).
    void cmdOKClick(HWND Sender);
    // The enable rule: the button is enabled exactly when both the search
    // text and the mask are non-empty.
    void txtRemoveChange(HWND Sender);
    // Ends the program once the current message has been handled.
    void mnuExitClick(HWND Sender);
    // Shows the About box.
    void mnuAboutClick(HWND Sender);
    // Hands the homepage to the user's web browser.
    void mnuHomepageClick(HWND Sender);
    // Hands the mail address to the user's mail program.
    void mnuEmailClick(HWND Sender);
    // Opens the Preview window over the shown directory, the boxes' texts,
    // the mask and the backup switch (see TMainCommands::Preview).
    void mnuPreviewClick(HWND Sender);
    // Undoes the shown directory's last run once the user agrees (see
    // TMainCommands::UndoLastRun).
    void mnuUndoClick(HWND Sender);
    // Run as the File menu opens: its Swapster and Preview entries take the
    // button's state, and "Undo last run" is enabled where the shown
    // directory has a record.
    void mnuFileClick(HWND Sender);
    // Selects the drive of the current directory (drive "C" when it has
    // none), which moves the lists to the directory the program was started from.
    void FormCreate(HWND Sender);
    // Run as the window becomes the active one, outside a run: a shown
    // directory that can no longer be entered is left for its nearest parent,
    // with an Exception naming it.
    void FormActivate(HWND Sender);

    // The components, named as in the window's description; the menu entries
    // are the commands' identifiers in mnuMain.
    std::unique_ptr<TDriveComboBox> drvFiles;
    std::unique_ptr<TDirectoryListBox> dirFiles;
    std::unique_ptr<TFileListBox> filFiles;
    HWND txtRemove = nullptr;
    HWND lblRemove = nullptr;
    HWND txtMask = nullptr;
    HWND lblMask = nullptr;
    HWND cmdOK = nullptr;
    HWND lblReplace = nullptr;
    HWND txtReplace = nullptr;
    HWND chkBackup = nullptr;
    HMENU mnuMain = nullptr;
    HMENU mnuFile = nullptr;
    HMENU mnuHelp = nullptr;
    enum : UINT { mnuReplace = 201, mnuExit, mnuHomepage, mnuEmail, mnuAbout, mnuUndo, mnuPreview };

private:
    AnsiString SearchText() const override;
    AnsiString ReplaceText() const override;
    AnsiString MaskText() const override;
    bool BackupsChecked() const override;
    bool ButtonEnabled() const override;
    void SetButtonEnabled(bool enabled) override;
    void SetMenuEntryEnabled(bool enabled) override;
    void SetUndoEntryEnabled(bool enabled) override;
    void SetPreviewEntryEnabled(bool enabled) override;
    void CheckDirectory() override;
    TFileList& FileList() override;
    void ShowMessage(const AnsiString& text, const AnsiString& caption) override;
    bool AskYesNo(const AnsiString& text, const AnsiString& caption) override;
    void OpenAddress(const AnsiString& address) override;
    void RunStarting() override;
    void RunEnded() override;
    std::unique_ptr<TRunView> ShowRun() override;
    void ShowPreview(const TPreviewSettings& settings) override;

    void CreateComponents();
    void CreateMenu();
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(UINT id, UINT code, HWND control);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ComponentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR data);

    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
    int FDpi = 96;
    TMainCommands FCommands{*this};
    // Where the keyboard focus was as the run started, and as the window was
    // last left.
    HWND FFocused = nullptr;
    HWND FLastFocus = nullptr;
};

// The main window while it exists, else null.
extern TfrmMain* frmMain;
