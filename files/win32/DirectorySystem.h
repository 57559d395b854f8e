#pragma once

#include "files/win32/Handle.h"
#include "text/AnsiString.h"

#include <shared_mutex>
#include <string>
#include <vector>

#include <cstddef>

class TDirectory;

// What separates the names of a path below a directory, as users read it.
inline constexpr char PathSeparator = '\\';

// How many of the directories last entered a walk of a tree keeps open (see
// TTreeWalk): all of them, since a name is looked up under a path, and only
// a handle held on each directory above it keeps that path from being
// renamed meanwhile.
inline constexpr std::size_t WalkWindow = static_cast<std::size_t>(-1);

// What a TDirectory holds on Windows: the handle that keeps the directory
// from being renamed or removed, and the final path every name of the run is
// looked up under.
class TDirectorySystem {
public:
    // The directory's whole path as the system resolved it (\\?\ form).
    const std::wstring& FinalPath() const { return FFinal; }

    // Whether a and b name one entry of the directory, as Windows compares
    // names (ignoring case).
    static bool SameName(const AnsiString& a, const AnsiString& b);

    // Whether sid (a SID) owned the directory when it was opened.
    bool OwnedBy(const void* sid) const;

    // Held shared while the file layer has a file of the run open for a
    // moment (to look at it, or to read it ahead), and alone by a save that
    // takes a name: a file open anywhere cannot be replaced, and no save may
    // fail on the run's own look at a file. For the file layer.
    std::shared_mutex& OpenLock() const { return FOpenLock; }

protected:
    THandle FHandle;
    std::wstring FFinal;
    std::vector<unsigned char> FOwner;
    mutable std::shared_mutex FOpenLock;
};

// The whole path of name in directory. Only a bare name is taken: one with
// a separator, a stream (":") or a control character, "." or "..", or one
// that is not UTF-8, is refused with an Exception naming it after what (as
// FileError). Reserved names such as CON or NUL.txt are names of files here,
// never devices.
std::wstring PathOf(const TDirectory& directory, const AnsiString& name, const char* what);
