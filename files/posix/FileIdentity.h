#pragma once

#include "text/AnsiString.h"
#include "files/FileKey.h"

#include <sys/stat.h>

// The reason given for a file that another program replaced or wrote between
// its read and the moment its new content would take its name.
inline constexpr const char* ChangedSinceRead = "The file changed since it was read";

// Whether a and b are the same file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// The same file with the same size and modification time: nobody wrote it.
bool Unchanged(const struct stat& a, const struct stat& b);

// Unchanged, and with the same status-change time: nobody wrote it, even
// putting its modification time back, nor changed its mode or links.
bool UnchangedSinceRead(const struct stat& a, const struct stat& b);

// Whether name in dirFd (not following a link) still holds the file like,
// unchanged since it was read (UnchangedSinceRead): as strict as the last
// check of a save, so that what passes here is not refused there.
bool StillHolds(int dirFd, const AnsiString& name, const struct stat& like);

// The identity of the file of st.
TFileKey KeyOf(const struct stat& st);
