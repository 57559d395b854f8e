#pragma once

#include "files/win32/FileState.h"
#include "files/win32/Handle.h"

// What a TSourceFile holds on Windows: the handle the file is read through,
// and its state as read.
class TSourceFileSystem {
protected:
    // Handed on with the file's save, which closes it just before the file's
    // name takes new content; for a file read ahead, open again only from
    // StillCurrent on.
    mutable THandle FHandle;
    TFileState FState;
};
