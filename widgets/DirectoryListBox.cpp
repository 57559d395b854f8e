#include "widgets/DirectoryListBox.h"

#include "widgets/DisplayName.h"
#include "platform/Exception.h"
#include "widgets/FileListBox.h"
#include "platform/ListFiles.h"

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
#include <utility>
#include <vector>

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int DepthRole = Qt::UserRole + 1;
constexpr int IndentPixels = 10;

// Shifts each row to the right by its depth and gives it the list's row height.
class TIndentDelegate : public QStyledItemDelegate {
public:
    TIndentDelegate(QObject* parent, const int& rowHeight) : QStyledItemDelegate(parent), FRowHeight(rowHeight) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + index.data(DepthRole).toInt() * IndentPixels);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(DepthRole).toInt() * IndentPixels;
        if (FRowHeight > 0) size.setHeight(FRowHeight);
        return size;
    }

private:
    const int& FRowHeight;
};

// The visible subdirectories of directory; none when it cannot be read.
std::vector<AnsiString> Subdirectories(const AnsiString& directory)
{
    try {
        return ListSubdirectories(directory);
    } catch (const Exception&) {
        return {};
    }
}

// Why directory, an absolute path, cannot be entered (an errno value), or 0
// when it can.
int EnterError(const AnsiString& directory)
{
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (::faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// The directory above path, an absolute normalised path other than "/".
AnsiString Parent(const AnsiString& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == AnsiString::npos ? AnsiString("/") : path.substr(0, slash);
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TIndentDelegate(this, FItemHeight));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Long names are cut short, as in a list without horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::OpenRow);
}

const AnsiString& TDirectoryListBox::Directory() const { return FDirectory; }

void TDirectoryListBox::SetDirectory(const AnsiString& directory)
{
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(directory, ignored).lexically_normal();
    AnsiString normal = path.string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    const AnsiString target = normal.empty() ? AnsiString("/") : normal;
    const int error = EnterError(target);
    if (error == 0) {
        Choose(target);
        return;
    }
    AnsiString parent = target;
    while (parent != "/" && EnterError(parent) != 0) parent = Parent(parent);
    Choose(parent);
    throw Exception("Cannot open directory \"" + target + "\": " + std::strerror(error));
}

void TDirectoryListBox::CheckDirectory()
{
    if (!FDirectory.empty() && EnterError(FDirectory) != 0) SetDirectory(FDirectory);
}

void TDirectoryListBox::Choose(const AnsiString& directory)
{
    FDirectory = directory;
    Fill();
    if (FFileList) FFileList->SetDirectory(FDirectory);
    if (FOnChange) FOnChange(FDirectory);
}

void TDirectoryListBox::SetFileList(TFileListBox* fileList)
{
    FFileList = fileList;
    if (FFileList && !FDirectory.empty()) FFileList->SetDirectory(FDirectory);
}

void TDirectoryListBox::SetOnChange(std::function<void(const AnsiString&)> onChange)
{
    FOnChange = std::move(onChange);
}

int TDirectoryListBox::ItemHeight() const { return FItemHeight; }

void TDirectoryListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    Fill();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        OpenRow(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::OpenRow(QListWidgetItem* item)
{
    if (!item) return;
    const QByteArray path = item->data(PathRole).toByteArray();
    SetDirectory(AnsiString(path.constData(), static_cast<std::size_t>(path.size())));
}

void TDirectoryListBox::Fill()
{
    clear();
    if (FDirectory.empty()) return;
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [&](const AnsiString& path, const QString& text, const QIcon& icon, int depth) {
        auto* item = new QListWidgetItem(icon, text);
        item->setData(PathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        item->setData(DepthRole, depth);
        addItem(item);
        return item;
    };

    // The root, then one row per component of the path.
    add("/", QStringLiteral("/"), openFolder, 0);
    int depth = 0;
    std::size_t end = 0;
    QListWidgetItem* current = item(0);
    while (FDirectory != "/" && end < FDirectory.size()) {
        const std::size_t start = end + 1;
        end = FDirectory.find('/', start);
        if (end == AnsiString::npos) end = FDirectory.size();
        current =
            add(FDirectory.substr(0, end), DisplayName(FDirectory.substr(start, end - start)), openFolder, ++depth);
    }
    const AnsiString prefix = FDirectory == "/" ? AnsiString("/") : FDirectory + "/";
    for (const AnsiString& name : Subdirectories(FDirectory))
        add(prefix + name, DisplayName(name), closedFolder, depth + 1);
    setCurrentItem(current);
}
