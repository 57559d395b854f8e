/*
 * Shows a TPreview in a dialog and passes the user's clicks on to it. Control runs both ways: the
 * slots call FPreview, and FPreview, given the dialog as its form, calls back the Show, Set and
 * Clear methods that draw its state. The filling starts once, from the event loop after the first
 * show, and events handled meanwhile can reach the slots before it returns. FSyncing keeps changes
 * drawn from the preview from being taken for the user's ticks, and FCloseWhenFilled holds a close
 * back until the filling is over.
 */
#include "ui/Preview.h"

#include "ui/RunProgress.h"
#include "widgets/Application.h"
#include "widgets/DisplayName.h"
#include "widgets/MessageBox.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QTimer>

namespace {

QString Shown(const AnsiString& text) { return DisplayName(text); }

// How each kind of part is drawn: the old text struck and red, the new
// underlined and green on a light ground; the marks around them say the
// same without colour.
QTextCharFormat FormatOf(TShownPart::TKind kind, const QTextCharFormat& plain)
{
    // Each part starts from the plain format, so no strike-out or colour carries over from the
    // part before it.
    QTextCharFormat format = plain;
    switch (kind) {
    case TShownPart::TKind::Heading:
        format.setFontWeight(QFont::Bold);
        break;
    case TShownPart::TKind::Old:
        format.setFontStrikeOut(true);
        format.setForeground(QColor(0xB0, 0x00, 0x00));
        format.setBackground(QColor(0xFF, 0xE8, 0xE8));
        break;
    case TShownPart::TKind::New:
        format.setFontUnderline(true);
        format.setForeground(QColor(0x00, 0x70, 0x00));
        format.setBackground(QColor(0xE4, 0xFF, 0xE4));
        break;
    case TShownPart::TKind::Mark:
        format.setForeground(QColor(0x60, 0x60, 0x60));
        break;
    case TShownPart::TKind::Note:
        format.setFontItalic(true);
        break;
    case TShownPart::TKind::Same:
        break;
    }
    return format;
}

} // namespace

// FPreview gets the form before setupUi has made the widgets and before the flags declared after
// it are set, so its constructor must not call the form back.
TfrmPreview::TfrmPreview(const TPreviewSettings& settings, QWidget* parent) : QDialog(parent), FPreview(settings, *this)
{
    setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    lstFiles->header()->setSectionResizeMode(QHeaderView::Interactive);
    lstFiles->setColumnWidth(TPreview::FileColumn, 220);
    lstFiles->setColumnWidth(TPreview::ReplacementsColumn, 90);
    lstFiles->setColumnWidth(TPreview::NotesColumn, 230);
    splPanes->setStretchFactor(0, 1);
    splPanes->setStretchFactor(1, 1);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    txtChanges->setFont(fixed);

    connect(cmdReplace, &QPushButton::clicked, this, [this] { cmdReplaceClick(cmdReplace); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancelClick(cmdCancel); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdCloseClick(cmdClose); });
    connect(lstFiles, &QTreeWidget::currentItemChanged, this, [this] { lstFilesSelect(lstFiles); });
    connect(lstFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { lstFilesTick(item); });
    // A click comes only from the user, so the setChecked below does not start a filling.
    connect(chkSubfolders, &QCheckBox::clicked, this, [this] { chkSubfoldersClick(chkSubfolders); });
    chkSubfolders->setChecked(settings.subfolders);
    lblTotals->setText(Shown(FPreview.Totals()));
}

void TfrmPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for example after being hidden; only the first time
    // fills the list.
    if (FStarted) return;
    FStarted = true;
    // Once the window is up and drawn.
    QTimer::singleShot(0, this, [this] { Fill(); });
}

void TfrmPreview::Fill()
{
    lstFiles->setFocus();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    FPreview.Fill();
    QGuiApplication::restoreOverrideCursor();
    Filled();
}

void TfrmPreview::cmdReplaceClick(QObject*) { FPreview.Replace(); }

void TfrmPreview::chkSubfoldersClick(QObject*)
{
    // Nothing is listed again where the box already agrees with the preview.
    if (chkSubfolders->isChecked() == FPreview.Subfolders()) return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    FPreview.SetSubfolders(chkSubfolders->isChecked());
    QGuiApplication::restoreOverrideCursor();
    Filled();
}

void TfrmPreview::Filled()
{
    if (FCloseWhenFilled) {
        // The base class's reject closes the window directly, without the override's test for a
        // filling.
        QDialog::reject();
        return;
    }
    // A file the user selected while the list was filling stays selected.
    if (!lstFiles->currentItem() && lstFiles->topLevelItemCount() > 0)
        lstFiles->setCurrentItem(lstFiles->topLevelItem(0));
}

void TfrmPreview::ClearFiles()
{
    FSyncing = true;
    lstFiles->clear();
    FSyncing = false;
    txtChanges->clear();
    lblTotals->setText(Shown(FPreview.Totals()));
    lblStatus->clear();
}

void TfrmPreview::cmdCancelClick(QObject*) { FPreview.Cancel(); }

void TfrmPreview::cmdCloseClick(QObject*) { reject(); }

void TfrmPreview::reject()
{
    // QDialog sends Escape and the title bar's close button here too. Closing is put off while
    // Fill is still on the stack: the run is told to stop, and Filled closes the window once it
    // has returned.
    if (FPreview.Filling()) {
        FPreview.Cancel();
        FCloseWhenFilled = true;
        return;
    }
    QDialog::reject();
}

void TfrmPreview::lstFilesSelect(QObject*)
{
    // With no current item, as after the list is cleared, the index is -1 and nothing is selected.
    const int row = lstFiles->indexOfTopLevelItem(lstFiles->currentItem());
    if (row >= 0) FPreview.Select(static_cast<std::size_t>(row));
}

void TfrmPreview::lstFilesTick(QTreeWidgetItem* item)
{
    // itemChanged also fires for texts, flags and ticks set by ShowRow on items already in the
    // list; without this test they would be written back to the preview.
    if (FSyncing) return;
    const int row = lstFiles->indexOfTopLevelItem(item);
    if (row < 0) return;
    FPreview.SetTicked(static_cast<std::size_t>(row), item->checkState(TPreview::FileColumn) == Qt::Checked);
}

void TfrmPreview::ShowRow(QTreeWidgetItem& item, std::size_t row)
{
    const TPreviewFile& file = FPreview.File(row);
    for (int column = 0; column < TPreview::Columns; ++column)
        item.setText(column, Shown(FPreview.Cell(row, static_cast<TPreview::TColumn>(column))));
    item.setTextAlignment(TPreview::ReplacementsColumn, Qt::AlignRight | Qt::AlignVCenter);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only rows with changes get a check state, and an item without one shows no box. Where the
    // row can't be ticked now, the box stays visible but takes no clicks.
    if (file.kind == TPreviewFile::TKind::Changes) {
        item.setCheckState(TPreview::FileColumn, file.ticked ? Qt::Checked : Qt::Unchecked);
        if (FTicks && FPreview.Tickable(row)) flags |= Qt::ItemIsUserCheckable;
    }
    item.setFlags(flags);
}

void TfrmPreview::ShowFiles()
{
    FSyncing = true;
    // The rows added, made whole before they go in, each run of neighbours at once.
    const std::vector<std::size_t> added = FPreview.TakeAdded();
    // Rows are positions in the finished list, so they must come in ascending order for each
    // insert to land right. With 2, 3 and 7 added, the first pass takes 2 and 3 and inserts two
    // items at 2, the second inserts one at 7. The list owns the items from then on.
    for (std::size_t first = 0; first < added.size();) {
        std::size_t last = first + 1;
        while (last < added.size() && added[last] == added[last - 1] + 1) ++last;
        QList<QTreeWidgetItem*> items;
        for (std::size_t k = first; k < last; ++k) {
            items.append(new QTreeWidgetItem);
            ShowRow(*items.back(), added[k]);
        }
        lstFiles->insertTopLevelItems(static_cast<int>(added[first]), items);
        first = last;
    }
    // After Replace every row has its outcome.
    if (FPreview.Replaced())
        for (std::size_t row = 0; row < FPreview.Count(); ++row)
            ShowRow(*lstFiles->topLevelItem(static_cast<int>(row)), row);
    FSyncing = false;
    lblTotals->setText(Shown(FPreview.Totals()));
    lblStatus->setText(Shown(FPreview.Status()));
}

// Input is handled here too, so a slot can run inside the call that led here.
void TfrmPreview::HandleEvents() { QCoreApplication::processEvents(); }

void TfrmPreview::ShowChanges(const TShownParts& parts)
{
    txtChanges->clear();
    QTextCursor cursor(txtChanges->document());
    // Read once, before any insert, since the cursor takes on the format of the text it last
    // inserted.
    const QTextCharFormat plain = cursor.charFormat();
    for (const TShownPart& part : parts) {
        QString text = Shown(part.text);
        cursor.insertText(text, FormatOf(part.kind, plain));
    }
    // The text went in through a cursor of its own; this brings the view back to the top.
    txtChanges->moveCursor(QTextCursor::Start);
}

void TfrmPreview::SetReplaceEnabled(bool enabled) { cmdReplace->setEnabled(enabled); }

void TfrmPreview::SetCancelEnabled(bool enabled)
{
    // The focus leaves the button as it goes.
    if (!enabled && cmdCancel->hasFocus()) lstFiles->setFocus();
    cmdCancel->setEnabled(enabled);
    // Kept because SetTicksEnabled needs it as well: the subfolders box depends on both states,
    // whichever changes last.
    FCancel = enabled;
    // Not while the list fills, nor once replaced.
    chkSubfolders->setEnabled(!FCancel && FTicks);
}

void TfrmPreview::SetTicksEnabled(bool enabled)
{
    if (enabled == FTicks) return;
    // Set before the rows are drawn again, as ShowRow reads it to decide whether a box takes
    // clicks. Every row of the preview must have its item by now, for topLevelItem gives null past
    // the end.
    FTicks = enabled;
    chkSubfolders->setEnabled(!FCancel && FTicks);
    FSyncing = true;
    for (std::size_t row = 0; row < FPreview.Count(); ++row)
        ShowRow(*lstFiles->topLevelItem(static_cast<int>(row)), row);
    FSyncing = false;
}

void TfrmPreview::ShowMessage(const AnsiString& text, const AnsiString& caption)
{
    MessageBoxA(this, text, caption, MB_OK);
}

bool TfrmPreview::AskYesNo(const AnsiString& text, const AnsiString& caption)
{
    return MessageBoxA(this, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The caller owns the view; its wait cursor lasts until it is destroyed.
std::unique_ptr<TRunView> TfrmPreview::ShowRun() { return std::make_unique<TRunProgress>(this); }
