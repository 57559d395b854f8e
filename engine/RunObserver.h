#pragma once

#include "engine/FileResult.h"
#include "engine/TextWatch.h"
#include "text/AnsiString.h"

#include <cstddef>
#include <cstdint>

// What a run of ReplaceInFiles tells about its steps, and how it is asked to
// stop. Every call comes from the run's own thread, in the order of the
// files; the defaults do nothing and never stop.
class TRunObserver {
public:
    virtual ~TRunObserver() = default;

    // Asked before each file, with the index of its entry, and between the
    // pieces of a file larger than one; true ends the run there: no other
    // file begins, and what the file in hand began is dropped, as are the
    // saves of the files before it that have not begun to take their names
    // (those are told as stopped too); files already renamed stay.
    virtual bool StopRequested(std::size_t index);

    // The file of entry index is starting; count is the entries' count as the
    // run has just read it.
    virtual void FileStarting(std::size_t index, std::size_t count);

    // The run has just read the entry of the file in hand, as name: before it
    // opens the file, and again before its backup and its rewrite, so that one
    // long file is seen going on.
    virtual void EntryRead(std::size_t index, const AnsiString& name);

    // How far into the file of entry index the read in hand is, done of its
    // size bytes, told between the pieces of a file larger than one. A file
    // that holds the search text is read twice: to find it, then again while
    // it is written.
    virtual void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size);

    // Every file is read and written: the run waits for the last saves to
    // reach the disk, and tells so about every 50 ms until they are in
    // place, each time before it asks StopRequested (with the entries'
    // count); a first true drops the saves that have not begun to take their
    // names, and the run still tells this until the rest are in place.
    virtual void WritingToDisk();

    // What became of the file of entry index, told once for every file the
    // run began: at once for a file without the search text or one that
    // failed, and for a changed file once its saves have taken their names
    // (in a dry run at once), at the latest before the run returns. So a
    // changed file may be told after later files.
    virtual void FileDone(std::size_t index, const TFileResult& result);

    // For a file of entry index that holds the search text, as its rewrite
    // begins: what follows it (see TTextWatch), or null (the default). What
    // it returns is the observer's, and serves until the file is done.
    virtual TTextWatch* WatchText(std::size_t index);
};
