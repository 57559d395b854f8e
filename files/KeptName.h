#pragma once

#include "files/FileKey.h"
#include "text/AnsiString.h"

#include <cstdint>

// What a save's name held just before the save took it, as an undo record
// keeps it, and what the save left there.
struct TKeptName {
    enum class TWas {
        // Nothing: the save makes a new file.
        Nothing,
        // A regular file, kept in the record's folder.
        File,
        // Something not kept (a link where a backup goes).
        Other,
    };
    TWas was = TWas::Nothing;
    TFileKey original;
    std::uint64_t size = 0;
    // Its permission bits, where the system has them (POSIX).
    std::uint32_t mode = 0;
    // Whether its bytes were copied, not linked, and the SHA-256 digest of
    // them (hexadecimal).
    bool copied = false;
    AnsiString digest;
    // The file the save puts under the name; none for a removal.
    TFileKey left;
    bool leaves = true;
};
