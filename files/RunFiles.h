#pragma once

#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/Entries.h"
#include "text/Exception.h"
#include "files/ReadAhead.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// The file layer's side of a run over the entries of a directory: which
// files are read ahead of their turn, which saves are still on their way to
// the disk, and the failures they meet, told in the order of the files.
class TRunFiles {
public:
    // Told of each failure, in file order.
    using TReport = std::function<void(const Exception& error)>;
    // What became of a file's saves: all in place, one failed, or dropped
    // by a stop before they took their names.
    enum class TSettled { Saved, Failed, Stopped };
    // Told once a file's saves are settled.
    using TDone = std::function<void(TSettled settled)>;
    // Asked while the run waits for its last saves, about every 50 ms:
    // true stops the run (see Stop).
    using TStopAsked = std::function<bool()>;

    // Starts a run over entries of directory: the temporaries an earlier run
    // left are removed first. Files read ahead are judged by nothingToDo.
    TRunFiles(const TDirectory& directory, const TEntries& entries, TReadAhead::TNothingToDo nothingToDo,
              TReport report);
    TRunFiles(const TRunFiles&) = delete;
    TRunFiles& operator=(const TRunFiles&) = delete;

    // Makes entry index the file in hand: the names after it are asked of
    // the read-ahead, in batches, as the list holds them now, and the saves
    // made until the next call are its own. Returns where to take it from.
    TReadAhead& Next(std::size_t index);

    // The saves of the file in hand were handed on; done is told once they
    // are settled.
    void Saving(TDone done);

    // Reports the failures met by the saves so far. In a dry run, which
    // saves nothing, every file is settled at once.
    void Collect();

    // Puts every pending save in place and settles every file: the failures
    // of the earlier files are reported before what comes next.
    void Settle();

    // Stops the run: the saves that have not begun to take their names are
    // dropped (a file whose backup has goes on), their files settled as
    // stopped, and the rest put in place.
    void Stop();

    // Ends the run: every save in place, the directory's names flushed; a
    // failure of that flush is reported. Where stopAsked, asked while the
    // saves reach the disk, says so, the run is stopped first.
    void End(const TStopAsked& stopAsked = {});

private:
    void Report(const std::vector<TSaveFailure>& failures);

    const TDirectory& FDirectory;
    const TEntries& FEntries;
    const TReport FReport;
    TReadAhead FAhead;
    // The names asked of the read-ahead end before this entry.
    std::size_t FWanted = 0;
    std::size_t FInHand = 0;
    struct TSaving {
        std::size_t index;
        TDone done;
        bool failed = false;
        bool stopped = false;
    };
    // The files whose saves may still fail, in file order.
    std::vector<TSaving> FSaving;
};
