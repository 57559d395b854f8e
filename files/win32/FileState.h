#pragma once

#include "files/FileKey.h"

#include <cstdint>
#include <functional>

// What a handle tells of its file: the identity (volume serial number and
// file id: the 128-bit one and 64-bit serial where the volume gives them, as
// on ReFS the 64-bit index is not unique; its low half is that index on
// NTFS) and what a write changes (size, last write time), with the
// attributes and creation time that a rewritten file keeps.
struct TFileState {
    unsigned long volume = 0;
    std::uint64_t index = 0;
    // The high half of the 128-bit id, and the 64-bit serial; 0 where the
    // volume gives none.
    std::uint64_t indexHigh = 0;
    std::uint64_t volumeId = 0;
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

// The 128-bit identity of a file as FileIdInfo tells it.
struct TFileId {
    std::uint64_t volume = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

// For tests only: asks for the file id of the file open as handle, in place
// of the system (whose answer it may pass on, altered); false where the
// volume gives none. Empty in the programs.
extern std::function<bool(void* handle, TFileId& id)> FileIdSeam;

// The identity of the file of state (on ReFS, the 128-bit id folded into
// 64 bits: a file that shares one with another is only waited for more).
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
