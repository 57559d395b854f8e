#pragma once

#include "text/AnsiString.h"
#include "files/Entries.h"
#include "files/NameList.h"

#include <memory>

class TNameReader;

// The file list, whatever the toolkit that shows it: the bare names of the
// files of its directory that match its mask (see ListFiles), sorted without
// regard to case. Its directory is the process's current directory, so a
// name from Items opens the listed file. Each toolkit enters the directory
// and shows the names as rows. The directory is read on a thread of its own
// (see TNameReader): the rows come in sorted batches while it is read, and
// the toolkit's thread merges each into the rows shown.
class TFileList {
public:
    virtual ~TFileList();
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    // The directory whose files are listed.
    const AnsiString& Directory() const;
    // Makes directory the current directory and starts listing its files. A
    // directory that cannot be entered or read shows no files and makes no
    // error.
    void SetDirectory(const AnsiString& directory);

    // The mask the names were listed under.
    const AnsiString& Mask() const;
    // Sets the mask and lists the directory again, even when the mask is
    // unchanged, so that files created since the last listing are seen.
    void SetMask(const AnsiString& mask);

    // The names as listed, bytes unchanged; only the rows decode them. A
    // listing under way is waited for, so they are the whole listing.
    const TEntries& Items();

    // Whether the listing has ended and all its names are shown.
    bool Listed() const;

    // Merges the names read since the last call into the rows; the toolkit
    // calls it on its own thread once WakeUp has asked for it.
    void TakeNames();

    // Repaints the list at once, without waiting for the event loop.
    virtual void Refresh() = 0;

protected:
    // An empty list with the mask "*.*".
    TFileList();

    // Lists the directory again; the rows follow as the names are read.
    void ReadDirectory();

    // Stops a listing under way; a toolkit's destructor calls it before it
    // takes down what WakeUp uses.
    void StopReading();

    // The names shown, in their rows.
    TNameList& Names();
    const TNameList& Names() const;

private:
    // Makes directory the process's current directory; false when it cannot
    // be entered.
    virtual bool EnterDirectory(const AnsiString& directory) = 0;
    // Asks the toolkit's thread to call TakeNames soon. Called on the
    // reading thread: it may only post a message.
    virtual void WakeUp() = 0;
    // Empties Names() and shows no rows.
    virtual void ClearNames();
    // Merges sorted, itself sorted, into Names() and shows the rows, the
    // selected row staying on its name.
    virtual void MergeNames(TNameList&& sorted);

    AnsiString FDirectory;
    AnsiString FMask = "*.*";
    TNameList FItems;
    std::unique_ptr<TNameReader> FReader;
};
