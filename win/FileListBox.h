#pragma once

#include "platform/AnsiString.h"
#include "platform/Entries.h"
#include "platform/EntryVector.h"

#include <windows.h>

// The file list on a Win32 list box: the bare names of the files of its
// directory that match its mask (see ListFiles), sorted without regard to
// case. Its directory is the process's current directory, so a name from
// Items opens the listed file.
class TFileListBox {
public:
    // Shows the list in list, a list box, with the mask "*.*" and rows
    // itemHeight pixels high.
    TFileListBox(HWND list, int itemHeight);

    // The list box.
    HWND Handle() const;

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

    // The names as listed, bytes unchanged.
    const TEntries& Items() const;

    // Repaints the list at once, without waiting for the message loop.
    void Refresh();

private:
    void ReadDirectory();

    HWND FList;
    AnsiString FDirectory;
    AnsiString FMask = "*.*";
    TEntryVector FItems;
};
