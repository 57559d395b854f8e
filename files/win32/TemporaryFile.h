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
    // Creates the file in directory (a whole path, \\?\ form), exclusively.
    // Check Error() afterwards.
    explicit TTemporaryFile(const std::wstring& directory);
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // The Win32 error of a failed creation, 0 when the file was made.
    unsigned long Error() const { return FError; }

    // The handle it is open on, for writing and for its security descriptor.
    void* Handle() const { return FHandle.Get(); }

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

    // Moves the finished file to target (a whole path), over the file there
    // when replace is set, as a name (a link there is not followed), and
    // through to the disk. The Win32 error of a failure, 0 on success; the
    // file is then no longer deleted.
    unsigned long RenameTo(const std::wstring& target, bool replace);

    // Deletes from directory the temporaries whose process is gone; best
    // effort, errors are ignored.
    static void RemoveStale(const std::wstring& directory);

private:
    std::wstring FPath;
    THandle FHandle;
    unsigned long FError = 0;
    bool FNamed = false;
};
