#pragma once

#include "commands/MainCommands.h"
#include "commands/MainForm.h"

#include "ui_Main.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

// The main window: the drive, directory and file lists, the two text boxes,
// the mask, the backup switch and the Swapster button, with their menu. The
// components (drvFiles, dirFiles, filFiles, txtRemove, lblRemove, txtMask,
// lblMask, cmdOK, lblReplace, txtReplace, chkBackup, mnuMain, mnuFile,
// mnuReplace, mnuPreview, mnuUndo, N1, mnuExit, mnuHelp, mnuEmail, mnuHomepage, N2, mnuAbout) come
// from Main.ui through its generated class and belong to the window. F10 opens
// the File menu, and the keyboard focus shows from the start, on the drive list.
class TfrmMain : public QMainWindow, public Ui::TfrmMain, private TMainForm {
public:
    // Builds the window from its description, fixed in size and centred on
    // the screen, and runs FormCreate; an Exception from it goes to the error
    // display and the window stays.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The Replace command: lists the directory under the mask box's text and
    // runs the replacement over those files with the boxes' texts and the
    // backup switch as they stand when it is triggered, reporting each failing
    // file in an error box. A wait cursor shows meanwhile, and a progress box
    // with Cancel once the run lasts (see TRunProgress). Afterwards the file
    // list shows all files again and the button is enabled, however the run
    // ended. Only the "Memory allocation error!" box if the working list
    // cannot be made. A directory that can no longer be entered is not run
    // over: the lists move to its nearest parent and an Exception naming it
    // is thrown.
    void cmdOKClick(QObject* Sender);
    // The enable rule: the button is enabled exactly when both the search
    // text and the mask are non-empty.
    void txtRemoveChange(QObject* Sender);
    // Ends the program once the current event has been handled.
    void mnuExitClick(QObject* Sender);
    // Shows the About box.
    void mnuAboutClick(QObject* Sender);
    // Hands the homepage to the user's web browser.
    void mnuHomepageClick(QObject* Sender);
    // Hands the mail address to the user's mail program.
    void mnuEmailClick(QObject* Sender);
    // Opens the Preview window over the shown directory, the boxes' texts,
    // the mask and the backup switch (see TMainCommands::Preview).
    void mnuPreviewClick(QObject* Sender);
    // Undoes the shown directory's last run once the user agrees (see
    // TMainCommands::UndoLastRun).
    void mnuUndoClick(QObject* Sender);
    // Run as the File menu opens: its Swapster and Preview entries take the
    // button's state, and "Undo last run" is enabled where the shown
    // directory has a record.
    void mnuFileClick(QObject* Sender);
    // Selects drive "C", which moves the lists to the directory the program
    // was started from.
    void FormCreate(QObject* Sender);
    // Run as the window becomes the active one, outside a run: a shown
    // directory that can no longer be entered is left for its nearest parent,
    // with an Exception naming it (see TDirectoryListBox::CheckDirectory).
    void FormActivate(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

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

    TMainCommands FCommands{*this};
    // Where the keyboard focus was as the run started.
    QPointer<QWidget> FFocused;
};

// The main window while it exists, else null.
extern TfrmMain* frmMain;
