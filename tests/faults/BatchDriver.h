#pragma once

#include "support/TemporaryDirectory.h"
#include "text/AnsiString.h"

#include <optional>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// The account a permission case runs the driver under.
struct TRunAs {
    uid_t uid;
    gid_t gid;
};

// How to start the batch driver: its arguments and the limits of its process.
struct TBatchOptions {
    bool backup = false;
    bool dryRun = false;
    bool quiet = false;
    // Whether the run keeps an undo record (in $XDG_STATE_HOME as the test
    // sets it); off, the faults' runs leave nothing in the user's state folder.
    bool keepUndo = false;
    // Arguments put before the others (options, "--").
    std::vector<AnsiString> leading;
    // RLIMIT_FSIZE, RLIMIT_AS and RLIMIT_NOFILE of the driver's process.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    rlim_t openFilesLimit = RLIM_INFINITY;
    // Run under this account through setpriv; as the current one when unset.
    std::optional<TRunAs> runAs;
    // An argument put after the others, for usage errors.
    AnsiString extraArgument;
    // A run that neither reads, writes nor prints for this long is killed and
    // counted as hung: a run that is only slow, on a loaded machine or under
    // a sanitizer, keeps going.
    int idleSeconds = 300;
    // A run that takes longer than this in all is killed and counted as hung
    // (0: no such limit), for the tests of what must end at once.
    int timeoutSeconds = 0;
    // What the driver reads on its standard input (none: /dev/null).
    AnsiString input;
};

// What one run of the driver did.
struct TBatchResult {
    bool hung = false;
    // The exit code, or -1 when the driver died by a signal.
    int exitCode = -1;
    // The lines it printed to standard error: one per reported error, the
    // account and the binary files left alone left out.
    std::vector<AnsiString> errors;
    // The lines that name a binary file left alone ("NAME: binary, left alone").
    std::vector<AnsiString> leftAlone;
    // The account of the files, its last line on standard error when it
    // printed one ("N changed, M without a match, K failed").
    AnsiString account;
    // The lines it printed to standard output: a dry run's files.
    std::vector<AnsiString> output;
    // Its standard output as it came, byte for byte (a diff).
    AnsiString outputBytes;
};

// Runs swapster-batch [OPTION]... DIR MASK SEARCH REPLACE to its end (or its
// timeout) and collects what it reported. SEARCH and REPLACE are passed as
// given, so \r, \n and \\ in them stand for CR, LF and a backslash.
TBatchResult RunBatch(const AnsiString& dir, const AnsiString& mask, const AnsiString& search,
                      const AnsiString& replace, const TBatchOptions& options = {});

// Runs swapster-batch [OPTION]... ARGUMENT... as RunBatch does, for the
// driver's other forms (--undo DIR, --list-runs).
TBatchResult RunBatchWith(const std::vector<AnsiString>& arguments, const TBatchOptions& options = {});

// Starts swapster-batch [OPTION]... ARGUMENT... as StartBatch does.
pid_t StartBatchWith(const std::vector<AnsiString>& arguments, const TBatchOptions& options = {}, int outFd = -1,
                     int errorFd = -1);

// Starts the driver as RunBatch does, with standard output and error
// discarded, or going to outFd and errorFd where those are given (the caller
// closes its own copies), and returns its process id for the caller to kill
// and reap.
pid_t StartBatch(const AnsiString& dir, const AnsiString& mask, const AnsiString& search, const AnsiString& replace,
                 const TBatchOptions& options = {}, int outFd = -1, int errorFd = -1);

// The state folder of the driver's runs, a temporary one: $XDG_STATE_HOME
// for the scope.
class TStateHome {
public:
    TStateHome();
    ~TStateHome();
    TStateHome(const TStateHome&) = delete;
    TStateHome& operator=(const TStateHome&) = delete;

    const AnsiString& Folder() const { return FFolder.Path(); }
    // Where the driver keeps its undo records in it.
    AnsiString Store() const { return FFolder.Path() + "/swapster/undo"; }

private:
    TemporaryDirectory FFolder;
    std::optional<AnsiString> FBefore;
};

// The lines of text, the last one with or without its line break.
std::vector<AnsiString> Lines(const AnsiString& text);

// How the driver's line that names a binary file left alone ends.
inline constexpr const char* LeftAlone = ": binary, left alone";

// Whether line is the account of a run's files.
bool IsAccount(const AnsiString& line);

// The errors as one text, for test messages.
AnsiString Joined(const std::vector<AnsiString>& lines);

// Whether the run ended by itself with the exit code its report calls for:
// 0 when it reported nothing, 1 when it reported failed files.
bool Ended(const TBatchResult& result);

// Whether the run reported exactly one error, and it names fileName in quotes
// among the words of a reason.
bool OneErrorNaming(const TBatchResult& result, const AnsiString& fileName);
