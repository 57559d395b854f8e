#pragma once

#include "commands/FileList.h"

#include <QListWidget>

// The file list on Qt (see TFileList): a row for each name, decoded for
// display.
class TFileListBox : public QListWidget, public TFileList {
    Q_OBJECT
    // The height of each row in pixels, set by the window's description.
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE SetItemHeight)
    // The mask as text, set by the window's description; see Mask.
    Q_PROPERTY(QString mask READ MaskText WRITE SetMaskText)

public:
    // An empty list with the mask "*.*", its rows as high as the style makes
    // them until an item height is set.
    explicit TFileListBox(QWidget* parent = nullptr);

    // Repaints the list at once, without waiting for the event loop.
    void Refresh() override;

    // The height of each row in pixels; 0 when the style decides.
    int ItemHeight() const;

private:
    void SetItemHeight(int height);
    QString MaskText() const;
    void SetMaskText(const QString& mask);
    bool EnterDirectory(const AnsiString& directory) override;
    void ShowItems(const std::vector<AnsiString>& names) override;

    int FItemHeight = 0;
};
