#pragma once

#include "files/win32/FileState.h"
#include "files/win32/Handle.h"

#include <string>
#include <string_view>

// A file that new content is written to before it takes a file's name: a
// hidden file in the same directory, named ".swapster-<process id>-<host>-XXXXXX"
// so that a later run can tell the temporaries of a killed run from those of
// a live one, on this computer (another's that shares the folder are never
// judged). Until it has taken a name it is deleted when the object goes.
class TTemporaryFile {
public:
    // Creates the file in directory (a whole path, \\?\ form), exclusively,
    // encrypted where encrypted is set (for the new content of an encrypted
    // file, which must never be on the disk in the clear). Check Error()
    // afterwards.
    explicit TTemporaryFile(const std::wstring& directory, bool encrypted = false);
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // The Win32 error of a failed creation, 0 when the file was made.
    unsigned long Error() const { return FError; }

    // The handle it is open on, for writing and for its security descriptor.
    void* Handle() const { return FHandle.Get(); }

    // Its whole path, while it has not taken a name.
    const std::wstring& Path() const { return FPath; }

    // Appends data; the Win32 error of a failure, 0 on success.
    unsigned long Write(std::string_view data);

    // Gives it the attributes and creation time of like (no longer hidden
    // unless like is), or plain attributes where like is null; the Win32
    // error of a failure, 0 on success.
    unsigned long SetAttributes(const TFileState* like);

    // Sends what was written to the disk and waits until it is there, on any
    // thread (while no other uses the file); the Win32 error of a failure, 0
    // on success.
    unsigned long Flush();

    // Gives the finished file the name target (a whole path in its own
    // directory), over the file there when replace is set, as a name (a link
    // there is not followed), and through to the disk: renamed through its
    // own handle, which nobody else could open meanwhile, so that the file
    // renamed is the one written (by its name, closed first, only where the
    // file system renames no handle). With whileHeld, only as the system
    // renames over a file still open elsewhere (see ReplacesWhileHeld). The
    // Win32 error of a failure, 0 on success; the file is then no longer
    // deleted, and a failed one is still deleted through its handle.
    unsigned long RenameTo(const std::wstring& target, bool replace, bool whileHeld = false);

    // Whether its volume replaces a name whose file another handle holds
    // open sharing deletion (POSIX semantics: Windows 10 on NTFS), so that
    // the file as read may stay held until its new content has the name.
    bool ReplacesWhileHeld() const;

    // Deletes from directory the temporaries whose process is gone; best
    // effort, errors are ignored.
    static void RemoveStale(const std::wstring& directory);

private:
    // Marks it named and lets go of it; 0.
    unsigned long Named();

    std::wstring FPath;
    THandle FHandle;
    unsigned long FError = 0;
    bool FNamed = false;
};
