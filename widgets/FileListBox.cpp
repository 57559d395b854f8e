#include "widgets/FileListBox.h"

#include "widgets/DisplayName.h"
#include "platform/Exception.h"
#include "platform/ListFiles.h"

#include <unistd.h>

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Long names are cut short, as in a list without horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

const AnsiString& TFileListBox::Directory() const { return FDirectory; }

void TFileListBox::SetDirectory(const AnsiString& directory)
{
    FDirectory = directory;
    ReadDirectory();
}

const AnsiString& TFileListBox::Mask() const { return FMask; }

void TFileListBox::SetMask(const AnsiString& mask)
{
    FMask = mask;
    ReadDirectory();
}

const TEntries& TFileListBox::Items() const { return FItems; }

void TFileListBox::Refresh() { repaint(); }

int TFileListBox::ItemHeight() const { return FItemHeight; }

void TFileListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    ReadDirectory();
}

QString TFileListBox::MaskText() const { return QString::fromStdString(FMask); }

void TFileListBox::SetMaskText(const QString& mask) { SetMask(mask.toStdString()); }

void TFileListBox::ReadDirectory()
{
    FItems.Names().clear();
    clear();
    if (FDirectory.empty()) return;
    // The names are opened relative to the current directory; when this one
    // cannot be entered, listing it anyway would offer names that open files
    // of another directory.
    if (::chdir(FDirectory.c_str()) != 0) return;
    try {
        FItems.Names() = ListFiles(FDirectory, FMask);
    } catch (const Exception&) {
        return;
    }
    for (const AnsiString& name : FItems.Names()) {
        auto* item = new QListWidgetItem(DisplayName(name));
        if (FItemHeight > 0) item->setSizeHint(QSize(fontMetrics().horizontalAdvance(item->text()) + 6, FItemHeight));
        addItem(item);
    }
}
