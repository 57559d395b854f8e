/*
 * Mounts a small tmpfs for as long as the object lives, so that tests can fill a file system;
 * mounting needs privilege, so callers check for failure and skip.
 */
#pragma once

#include "text/AnsiString.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

// A size-limited tmpfs over a fresh directory; Mounted() tells whether the
// mount worked, Reason() why not.
class TSmallFileSystem {
public:
    TSmallFileSystem(const AnsiString& path, const char* size) : FPath(path)
    {
        ::mkdir(path.c_str(), 0755);
        // "4m" gives "size=4m,mode=0755": other users cannot write there until the test changes
        // mode or owner.
        const AnsiString options = AnsiString("size=") + size + ",mode=0755";
        if (::mount("swapster-faults", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            FMounted = true;
        else FReason = AnsiString("cannot mount a ") + size + " tmpfs: " + std::strerror(errno);
    }
    ~TSmallFileSystem()
    {
        // Detaching works even while files there are still open; declared after its temporary
        // directory, the object unmounts before that goes.
        if (FMounted) ::umount2(FPath.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }
    const AnsiString& Reason() const { return FReason; }

private:
    AnsiString FPath;
    bool FMounted = false;
    AnsiString FReason;
};
