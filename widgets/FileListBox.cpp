/*
 * Shows the names it is given as rows and carries out the directory change on the system. The row
 * height is applied while rows are made, so a new height takes effect by reading the directory
 * again.
 */
#include "widgets/FileListBox.h"

#include "widgets/DisplayName.h"

#include <unistd.h>

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Long names are cut short, as in a list without horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

void TFileListBox::Refresh() { repaint(); }

int TFileListBox::ItemHeight() const { return FItemHeight; }

void TFileListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    ReadDirectory();
}

QString TFileListBox::MaskText() const { return QString::fromStdString(Mask()); }

void TFileListBox::SetMaskText(const QString& mask) { SetMask(mask.toStdString()); }

// Changes the working directory of the whole process, so relative paths elsewhere follow it. False
// means that the system refused and the directory is unchanged.
bool TFileListBox::EnterDirectory(const AnsiString& directory) { return ::chdir(directory.c_str()) == 0; }

void TFileListBox::ShowItems(const std::vector<AnsiString>& names)
{
    clear();
    for (const AnsiString& name : names) {
        auto* item = new QListWidgetItem(DisplayName(name));
        // A size hint sets both dimensions, so the width is measured from the text with 6 pixels
        // to spare. At height 0 no hint is set and the style decides.
        if (FItemHeight > 0) item->setSizeHint(QSize(fontMetrics().horizontalAdvance(item->text()) + 6, FItemHeight));
        addItem(item);
    }
}
