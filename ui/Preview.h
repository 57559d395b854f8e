#pragma once

#include "commands/Preview.h"
#include "commands/PreviewForm.h"

#include "ui_Preview.h"

#include <QDialog>

// The Preview window: the files a run would change as its dry run finds
// them, each with a tick, its replacements and notes, then the files it
// would fail on and the binary ones; the changes of the file selected; the
// totals; Cancel while the list fills, Replace over the ticked files, Close.
// Its components (lblFiles, lstFiles, lblChanges, txtChanges, lblTotals,
// lblStatus, chkSubfolders, cmdCancel, cmdReplace, cmdClose) come from
// Preview.ui; "Include subfolders", unticked, lists the files of every
// directory below too once ticked, and only those of the directory again
// once unticked. Modal
// over its owner, resizable, and made anew each time: it keeps nothing.
class TfrmPreview : public QDialog, public Ui::TfrmPreview, private TPreviewForm {
public:
    // Over settings; the list fills once the window shows.
    explicit TfrmPreview(const TPreviewSettings& settings, QWidget* parent = nullptr);

    // The preview shown, for tests.
    TPreview& Preview() { return FPreview; }

    // Replace over the ticked files (see TPreview::Replace).
    void cmdReplaceClick(QObject* Sender);
    // Stops the filling.
    void cmdCancelClick(QObject* Sender);
    // Closes the window; while the list fills, once its run has stopped.
    void cmdCloseClick(QObject* Sender);
    // Shows the changes of the selected file.
    void lstFilesSelect(QObject* Sender);
    // A file ticked or unticked.
    void lstFilesTick(QTreeWidgetItem* item);
    // "Include subfolders" ticked or unticked: the list made anew.
    void chkSubfoldersClick(QObject* Sender);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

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

    // Sets the texts and tick of item, the row's, from the preview.
    void ShowRow(QTreeWidgetItem& item, std::size_t row);
    void Fill();
    // Once the list is full: closes the window where Escape came meanwhile,
    // else selects the first file if none is.
    void Filled();

    TPreview FPreview;
    bool FStarted = false;
    bool FCloseWhenFilled = false;
    // The tick boxes are being set from the preview, not by the user.
    bool FSyncing = false;
    bool FTicks = true;
    bool FCancel = false;
};
