#pragma once

#include "files/posix/TemporaryFile.h"

#include <memory>

// Lets go of temporaries that will take no name, on a thread of its own that
// lives as long as the program: freeing a large file may wait for the disk
// (a file system that discards freed blocks), and nobody need wait for it. A
// program that ends frees what is left then.
class TFreer {
public:
    // Frees temporary out of the caller's way, or here where no thread can
    // be had.
    static void Free(std::unique_ptr<TTemporaryFile> temporary);
};
