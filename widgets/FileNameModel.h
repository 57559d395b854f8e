#pragma once

#include "files/NameList.h"

#include <QAbstractListModel>

// The rows of the file list over its names, which it holds no copy of: each
// row's text is decoded from the name's bytes only when a view asks for it,
// so a list of a million names costs the names alone.
class TFileNameModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Rows over names, which the caller changes only through Clear and Merge.
    explicit TFileNameModel(TNameList& names, QObject* parent = nullptr);

    // The height of each row in pixels; 0 leaves it to the style.
    void SetItemHeight(int height);

    // Empties the names and shows no rows.
    void Clear();
    // Merges sorted, itself sorted, into the names: the new rows first come
    // after the last, then move to their places, and what a view holds on to
    // (the current row, the selection) moves with its name.
    void Merge(TNameList&& sorted);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    TNameList& FNames;
    int FItemHeight = 0;
};
