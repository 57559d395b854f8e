/*
 * Serves names to Qt views row by row from a list it only refers to. Clear and Merge change that
 * list between the notices Qt needs, and a merge is told as an append followed by a reordering.
 */
#include "widgets/FileNameModel.h"

#include "widgets/DisplayName.h"

#include <QSize>

#include <utility>
#include <vector>

TFileNameModel::TFileNameModel(TNameList& names, QObject* parent) : QAbstractListModel(parent), FNames(names) {}

void TFileNameModel::SetItemHeight(int height)
{
    FItemHeight = height;
    // With no rows, the last index would be invalid.
    if (FNames.Count() > 0) emit dataChanged(index(0), index(rowCount() - 1), {Qt::SizeHintRole});
}

void TFileNameModel::Clear()
{
    beginResetModel();
    FNames.Clear();
    endResetModel();
}

void TFileNameModel::Merge(TNameList&& sorted)
{
    // An empty insert would give beginInsertRows a last row before its first.
    if (sorted.Count() == 0) return;
    const int count = rowCount();
    beginInsertRows(QModelIndex(), count, count + static_cast<int>(sorted.Count()) - 1);
    FNames.Append(std::move(sorted));
    endInsertRows();

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, as views may make persistent indexes in answer to it. Each entry of
    // rows stays paired with the same entry of before while the merge turns old rows into new
    // ones.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> rows;
    rows.reserve(before.size());
    for (const QModelIndex& held : before) rows.push_back(static_cast<std::size_t>(held.row()));
    FNames.Merge(TNameList(), rows);
    QModelIndexList after;
    after.reserve(before.size());
    for (const std::size_t row : rows) after.push_back(index(static_cast<int>(row)));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TFileNameModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FNames.Count());
}

QVariant TFileNameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return DisplayName(FNames.Name(static_cast<std::size_t>(index.row())));
    // The width is the view's: its rows span it, and long names are cut short.
    if (role == Qt::SizeHintRole && FItemHeight > 0) return QSize(0, FItemHeight);
    return {};
}
