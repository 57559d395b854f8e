#pragma once

#include "text/AnsiString.h"
#include "files/posix/Descriptor.h"

#include <functional>
#include <memory>

#include <sys/types.h>

// A file that new content is written to before it takes a file's name. Where
// the file system allows it is made without a name (O_TMPFILE) and linked
// only when it takes its place, so a run killed outright leaves nothing;
// elsewhere it is hidden under a name that carries the process id and a tag
// of the host and its boot (".swapster-<pid>-<tag>-XXXXXX"), so that a later
// run can tell the temporaries of a killed run from those of a live one, on
// this host or another that shares the directory. Until it is renamed it is removed
// when the object goes, and also when a SIGINT, SIGTERM or SIGHUP ends the
// program (where those signals are left to end it).
class TTemporaryFile {
public:
    // Creates the file in the directory dirFd, exclusively and without
    // following links, with mode less the umask; it holds a descriptor of
    // the directory of its own, so that it can go after dirFd is closed.
    // Check Error() afterwards.
    TTemporaryFile(int dirFd, mode_t mode);
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;

    // The file made only without a name, as the constructor makes it where
    // the file system allows; null where it cannot be made so.
    static std::unique_ptr<TTemporaryFile> Anonymous(int dirFd, mode_t mode);
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // The errno of a failed creation, 0 when the file was made.
    int Error() const { return FError; }

    // The descriptor it is open for writing on.
    int Fd() const { return FFd.Get(); }

    // Gives the file the name target in the same directory, replacing what
    // stands there as a name (a link is not followed), and closes it. Returns
    // the errno of a failure, 0 on success; the file is then no longer removed.
    int RenameTo(const AnsiString& target);

    // Gives the file the name target in the same directory where nothing
    // stands there, and closes it; EEXIST where something does, which stays.
    int RenameNew(const AnsiString& target);

    // Gives a file made without a name its hidden name, as RenameTo does
    // first, and closes it. Returns the errno of a failure, 0 on success.
    int Hide();

    // What SwapWith does once target's file is under the hidden name.
    enum class TSwapped { Keep, Back };

    // Exchanges the hidden file with target atomically (RENAME_EXCHANGE),
    // then asks decide, given the hidden name (which now holds what target
    // held), whether to keep the exchange: kept, what came out is removed and
    // this file is no longer removed; else the two are exchanged back. A
    // signal that ends the program waits until that is done. Returns the
    // errno of the first exchange (EINVAL where the file system has none,
    // ENOENT where target is gone) or of the exchange back, 0 on success;
    // kept tells which way it went.
    int SwapWith(const AnsiString& target, const std::function<TSwapped(const char* hidden)>& decide, bool& kept);

    // Removes from the directory dirFd the temporaries of this user whose
    // process is gone; best effort, errors are ignored.
    static void RemoveStale(int dirFd);

private:
    explicit TTemporaryFile(int dirFd);

    // Whether the file system of the temporaries takes O_TMPFILE at all.
    static bool AnonymousAllowed();

    // Takes a fresh hidden name, known to the signal handler.
    void Name();
    // Forgets the name.
    void Unname();

    TDescriptor FDir;
    int FDirFd;
    AnsiString FName;
    TDescriptor FFd;
    int FError = 0;
    int FSlot = -1;
};
