#pragma once

#include "platform/AnsiString.h"

#include <QListWidget>

#include <functional>

class TFileListBox;

// The directory list: the chosen directory's ancestors from the root down,
// the directory itself, then its subdirectories (hidden ones left out), each
// with a folder picture and indented by its depth. Double-click or Enter on a
// row chooses that directory, which the linked file list then shows.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
    // The height of each row in pixels, set by the window's description.
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE SetItemHeight)

public:
    // An empty list showing no directory yet, its rows as high as the style
    // makes them until an item height is set.
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The chosen directory, an absolute path.
    const AnsiString& Directory() const;
    // Chooses directory (made absolute and normalised) and shows it in the
    // linked file list. An unreadable directory shows no subdirectories. One
    // that cannot be entered (gone, not a directory, no permission) is not
    // chosen: its nearest parent that can be entered is, and then an Exception
    // naming the directory and the reason is thrown.
    void SetDirectory(const AnsiString& directory);

    // Checks that the chosen directory can still be entered; when it cannot,
    // moves to its nearest parent that can and throws as SetDirectory does.
    // Changes nothing when it can.
    void CheckDirectory();

    // The file list that shows the chosen directory's files, or none.
    void SetFileList(TFileListBox* fileList);

    // Called after each change of directory, with the new one.
    void SetOnChange(std::function<void(const AnsiString&)> onChange);

    // The height of each row in pixels; 0 when the style decides.
    int ItemHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetItemHeight(int height);
    void OpenRow(QListWidgetItem* item);
    void Choose(const AnsiString& directory);
    void Fill();

    AnsiString FDirectory;
    TFileListBox* FFileList = nullptr;
    std::function<void(const AnsiString&)> FOnChange;
    int FItemHeight = 0;
};
