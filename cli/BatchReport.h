#pragma once

#include "engine/RunObserver.h"
#include "text/AnsiString.h"
#include "files/Entries.h"
#include "text/Exception.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// What the driver tells about a run: the files a dry run would change, one
// line each on standard output; the errors, and the binary files that held
// the search text and were left alone, one line each on standard error;
// progress on standard error while a run lasts, where that is a terminal; and
// the account of the files at the end. Stops the run after Ctrl-C.
class TBatchReport : public TRunObserver {
public:
    // For a run over entries, a dry run when dryRun is set; progress shows
    // when showProgress is set and standard error is a terminal. A dry run
    // lists the files it would change unless listChanged is off (standard
    // output holds something else then).
    TBatchReport(const TEntries& entries, bool dryRun, bool showProgress, bool listChanged = true);

    bool StopRequested(std::size_t index) override;
    void FileStarting(std::size_t index, std::size_t count) override;
    void EntryRead(std::size_t index, const AnsiString& name) override;
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override;
    void FileDone(std::size_t index, const TFileResult& result) override;

    // Prints that the directory name (relative to the run's) was not
    // entered, and why, on its own line to standard error; no failure.
    void NotEntered(const AnsiString& name, const AnsiString& why);

    // Prints error on its own line to standard error.
    void Error(const Exception& error);

    // Clears the progress line; the run is over.
    void Finish();

    // "N changed, M without a match, K failed" ("would change" for a dry
    // run), with ", B binary left alone" where there were such files,
    // ", 1 backup of this run left as written" for the run's own backups
    // that the mask listed, and
    // after Ctrl-C ", S stopped" for the file stopped in the middle and those
    // whose saves had not taken their names, and the
    // files not started, adding up to listed.
    AnsiString Account(std::size_t listed) const;

    // Whether an error was printed or a file failed.
    bool Failed() const { return FErrors || FFailed; }

    // Whether Ctrl-C was pressed during the run, even where it came during
    // the last file and so left no file out.
    bool Stopped() const;

private:
    // Shows the files done of the count, the name in hand and how far into
    // it the run is on the progress line, when it is due.
    void Progress();
    void Clear();

    const TEntries& FEntries;
    bool FDryRun;
    bool FShowProgress;
    bool FListChanged;
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FDrawn;
    std::size_t FCount = 0;
    std::size_t FDone = 0;
    AnsiString FName;
    // When the file in hand started, and how far into it the run is ("" until
    // a long file tells).
    std::chrono::steady_clock::time_point FFileStart;
    AnsiString FInFile;
    // The bytes on the progress line now; 0 when it is clear.
    std::size_t FShown = 0;
    std::size_t FChanged = 0;
    std::size_t FNoMatch = 0;
    std::size_t FFailed = 0;
    std::size_t FBinary = 0;
    std::size_t FOwnBackups = 0;
    std::size_t FStoppedFiles = 0;
    bool FErrors = false;
    bool FStopped = false;
};
