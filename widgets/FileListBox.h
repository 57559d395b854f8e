#pragma once

#include "platform/AnsiString.h"
#include "platform/Entries.h"
#include "platform/EntryVector.h"

#include <QListWidget>

// The file list: the bare names of the files of its directory that match its
// mask (see ListFiles), sorted without regard to case. Its directory is the
// process's current directory, so a name from Items opens the listed file.
class TFileListBox : public QListWidget {
    Q_OBJECT
    // The height of each row in pixels, set by the window's description.
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE SetItemHeight)
    // The mask as text, set by the window's description; see Mask.
    Q_PROPERTY(QString mask READ MaskText WRITE SetMaskText)

public:
    // An empty list with the mask "*.*", its rows as high as the style makes
    // them until an item height is set.
    explicit TFileListBox(QWidget* parent = nullptr);

    // The directory whose files are listed.
    const AnsiString& Directory() const;
    // Makes directory the current directory and lists its files. A directory
    // that cannot be entered or read shows no files and makes no error.
    void SetDirectory(const AnsiString& directory);

    // The mask the names were listed under.
    const AnsiString& Mask() const;
    // Sets the mask and lists the directory again, even when the mask is
    // unchanged, so that files created since the last listing are seen.
    void SetMask(const AnsiString& mask);

    // The names as listed, bytes unchanged; only the rows decode them.
    const TEntries& Items() const;

    // Repaints the list at once, without waiting for the event loop.
    void Refresh();

    // The height of each row in pixels; 0 when the style decides.
    int ItemHeight() const;

private:
    void SetItemHeight(int height);
    QString MaskText() const;
    void SetMaskText(const QString& mask);
    void ReadDirectory();

    AnsiString FDirectory;
    AnsiString FMask = "*.*";
    TEntryVector FItems;
    int FItemHeight = 0;
};
