/*
 * Shows the rows kept by TDirectoryList in a Qt list and answers that class's questions about
 * POSIX paths. A double click or Enter passes a row number to OpenRow, and ShowRows rebuilds the
 * items from Rows(). Items must therefore stay in the same order as Rows(), since the row number
 * is the only link between them. The depth stored with each item tells the delegate how far to
 * indent it.
 */
#include "widgets/DirectoryListBox.h"

#include "widgets/DisplayName.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int DepthRole = Qt::UserRole;
constexpr int IndentPixels = 10;

// Shifts each row to the right by its depth and gives it the list's row height.
class TIndentDelegate : public QStyledItemDelegate {
public:
    // The height is held by reference, so one set later takes effect without a new delegate.
    TIndentDelegate(QObject* parent, const int& rowHeight) : QStyledItemDelegate(parent), FRowHeight(rowHeight) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves, so a row at depth 3 starts 30 pixels in and loses that much
        // width for its name.
        shifted.rect.setLeft(option.rect.left() + index.data(DepthRole).toInt() * IndentPixels);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(DepthRole).toInt() * IndentPixels;
        // At 0 the style's own height stands.
        if (FRowHeight > 0) size.setHeight(FRowHeight);
        return size;
    }

private:
    const int& FRowHeight;
};

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent), TDirectoryList('/')
{
    setItemDelegate(new TIndentDelegate(this, FItemHeight));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Long names are cut short, as in a list without horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenRow(static_cast<std::size_t>(row(item))); });
}

int TDirectoryListBox::ItemHeight() const { return FItemHeight; }

void TDirectoryListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    Fill();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    // With no current item currentRow() is -1, which the cast would turn into a huge index.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        OpenRow(static_cast<std::size_t>(currentRow()));
        return;
    }
    QListWidget::keyPressEvent(event);
}

AnsiString TDirectoryListBox::FullPath(const AnsiString& path) const
{
    std::error_code ignored;
    // Works on the text alone, so ".." is removed without following links: "/usr/lib/../" becomes
    // "/usr/" and then "/usr". If absolute fails, the empty result ends up as "/".
    AnsiString full = std::filesystem::absolute(path, ignored).lexically_normal().string();
    if (full.size() > 1 && full.back() == '/') full.pop_back();
    return full.empty() ? AnsiString("/") : full;
}

std::size_t TDirectoryListBox::RootLength(const AnsiString& path) const
{
    // A path without a leading slash counts as root in its whole length.
    return !path.empty() && path[0] == '/' ? 1 : path.size();
}

unsigned long TDirectoryListBox::EnterError(const AnsiString& directory) const
{
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return static_cast<unsigned long>(errno);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Entering a directory needs search permission, not read permission. AT_EACCESS tests the
    // effective user, as a real access would.
    if (::faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) != 0) return static_cast<unsigned long>(errno);
    return 0;
}

AnsiString TDirectoryListBox::Reason(unsigned long error) const { return std::strerror(static_cast<int>(error)); }

void TDirectoryListBox::ShowRows()
{
    clear();
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const TRow& row : Rows()) {
        auto* item = new QListWidgetItem(row.Open ? openFolder : closedFolder, DisplayName(row.Name));
        item->setData(DepthRole, row.Depth);
        addItem(item);
    }
    // Set last, because the row must exist before it can be made current.
    if (!Rows().empty()) setCurrentRow(static_cast<int>(CurrentRow()));
}
