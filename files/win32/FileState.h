#pragma once

#include "files/FileKey.h"

#include <cstdint>

// What a handle tells of its file: the identity (volume serial number and
// file index) and what a write changes (size, last write time), with the
// attributes and creation time that a rewritten file keeps.
struct TFileState {
    unsigned long volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    std::uint64_t creation = 0;
    unsigned long attributes = 0;
    // The kind of reparse point, where the attributes say it is one.
    unsigned long reparseTag = 0;
};

// The state of the file open as handle; false (the system's error left for
// GetLastError) when it cannot be had.
bool StateOf(void* handle, TFileState& state);

// The identity of the file of state.
TFileKey KeyOf(const TFileState& state);

// Whether a and b are the same file.
bool SameFile(const TFileState& a, const TFileState& b);

// The same file with the same size and last write time: nobody wrote it.
bool Unchanged(const TFileState& a, const TFileState& b);

// Whether the state is of a directory (not of a link to one).
bool IsDirectory(const TFileState& state);

// Whether the state is of a symbolic link or a junction, which stand for a
// name elsewhere; other reparse points are files of their own.
bool IsLink(const TFileState& state);
