#pragma once

#include "files/posix/Descriptor.h"
#include "files/posix/DryRun.h"
#include "text/AnsiString.h"

#include <memory>
#include <sys/stat.h>

// What a TSourceFile holds on POSIX: the descriptor the file is read
// through, and what it told of the file when it was opened.
class TSourceFileSystem {
protected:
    TDescriptor FFd;
    struct stat FStat;

    // In a dry run: the content when the run would have written the file
    // (nullptr when it is read from the disk) and the place it is read
    // from.
    std::shared_ptr<const AnsiString> FWritten;
    TDryRun::TPlace FPlace;
};
