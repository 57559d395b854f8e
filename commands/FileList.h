#pragma once

#include "text/AnsiString.h"
#include "files/Entries.h"
#include "files/EntryVector.h"

#include <vector>

// The file list, whatever the toolkit that shows it: the bare names of the
// files of its directory that match its mask (see ListFiles), sorted without
// regard to case. Its directory is the process's current directory, so a
// name from Items opens the listed file. Each toolkit enters the directory
// and shows the names as rows.
class TFileList {
public:
    virtual ~TFileList() = default;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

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
    virtual void Refresh() = 0;

protected:
    // An empty list with the mask "*.*".
    TFileList() = default;

    // Lists the directory again and shows the names.
    void ReadDirectory();

private:
    // Makes directory the process's current directory; false when it cannot
    // be entered.
    virtual bool EnterDirectory(const AnsiString& directory) = 0;
    // Shows names as the list's rows, in place of the rows shown.
    virtual void ShowItems(const std::vector<AnsiString>& names) = 0;

    AnsiString FDirectory;
    AnsiString FMask = "*.*";
    TEntryVector FItems;
};
