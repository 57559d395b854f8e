#pragma once

#include "commands/DirectoryList.h"

#include <QListWidget>

// The directory list on Qt (see TDirectoryList), over POSIX paths: each row
// with a folder picture and indented by its depth.
class TDirectoryListBox : public QListWidget, public TDirectoryList {
    Q_OBJECT
    // The height of each row in pixels, set by the window's description.
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE SetItemHeight)

public:
    // An empty list showing no directory yet, its rows as high as the style
    // makes them until an item height is set.
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The height of each row in pixels; 0 when the style decides.
    int ItemHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetItemHeight(int height);
    AnsiString FullPath(const AnsiString& path) const override;
    std::size_t RootLength(const AnsiString& path) const override;
    unsigned long EnterError(const AnsiString& directory) const override;
    AnsiString Reason(unsigned long error) const override;
    void ShowRows() override;

    int FItemHeight = 0;
};
