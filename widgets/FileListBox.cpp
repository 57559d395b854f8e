/*
 * Shows the names kept by TFileList in a Qt list view. The model reads them by reference, and the
 * base's hooks empty or extend them through the model, so that the view hears of each change.
 */
#include "widgets/FileListBox.h"

#include "widgets/FileNameModel.h"

#include <QMetaObject>

#include <unistd.h>
#include <utility>

TFileListBox::TFileListBox(QWidget* parent) : QListView(parent), FModel(new TFileNameModel(Names(), this))
{
    setModel(FModel);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Long names are cut short, as in a list without horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

// Called here because the base's destructor could no longer reach the overrides below.
TFileListBox::~TFileListBox() { StopReading(); }

void TFileListBox::Refresh() { repaint(); }

int TFileListBox::ItemHeight() const { return FItemHeight; }

void TFileListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    FModel->SetItemHeight(height);
    ReadDirectory();
}

QString TFileListBox::MaskText() const { return QString::fromStdString(Mask()); }

void TFileListBox::SetMaskText(const QString& mask) { SetMask(mask.toStdString()); }

bool TFileListBox::EnterDirectory(const AnsiString& directory) { return ::chdir(directory.c_str()) == 0; }

void TFileListBox::WakeUp()
{
    // Queued, so TakeNames runs later from the event loop of the list's thread, and not at all
    // once the list is gone.
    QMetaObject::invokeMethod(
        this, [this] { TakeNames(); }, Qt::QueuedConnection);
}

void TFileListBox::ClearNames() { FModel->Clear(); }

void TFileListBox::MergeNames(TNameList&& sorted) { FModel->Merge(std::move(sorted)); }
