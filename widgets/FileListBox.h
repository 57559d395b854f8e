#pragma once

#include "commands/FileList.h"

#include <QListView>

class TFileNameModel;

// The file list on Qt (see TFileList): a row for each name, decoded for
// display only when shown (see TFileNameModel).
class TFileListBox : public QListView, public TFileList {
    Q_OBJECT
    // The height of each row in pixels, set by the window's description.
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE SetItemHeight)
    // The mask as text, set by the window's description; see Mask.
    Q_PROPERTY(QString mask READ MaskText WRITE SetMaskText)

public:
    // An empty list with the mask "*.*", its rows as high as the style makes
    // them until an item height is set.
    explicit TFileListBox(QWidget* parent = nullptr);
    // Stops a listing under way.
    ~TFileListBox() override;

    // Repaints the list at once, without waiting for the event loop.
    void Refresh() override;

    // The height of each row in pixels; 0 when the style decides.
    int ItemHeight() const;

private:
    void SetItemHeight(int height);
    QString MaskText() const;
    void SetMaskText(const QString& mask);
    bool EnterDirectory(const AnsiString& directory) override;
    void WakeUp() override;
    void ClearNames() override;
    void MergeNames(TNameList&& sorted) override;

    TFileNameModel* FModel;
    int FItemHeight = 0;
};
