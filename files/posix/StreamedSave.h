#pragma once

#include "files/CommitQueue.h"
#include "files/SourceFile.h"
#include "files/posix/DryRun.h"
#include "files/posix/PosixSave.h"
#include "text/AnsiString.h"

#include <cstddef>
#include <memory>
#include <string_view>

// A copy or a replacement of a POSIX TSourceFile as it is written.
struct TSourceFile::TStreamedSave {
    // Adds bytes in order, gathering small pieces (see WrittenAsIs).
    void Add(std::string_view bytes);

    // Writes what was gathered.
    void WriteGathered();

    // Handed on as save, with disk as its steps.
    TPendingSave save;
    std::unique_ptr<TPosixSave> disk = std::make_unique<TPosixSave>();
    AnsiString gathered;
    // How much of it has been sent on to the disk.
    std::size_t sent = 0;
    // Whether its temporary got an ACL of its directory's default.
    bool inherits = false;
    // Where the directory refuses new files: rewritten in place once whole.
    bool inPlace = false;
    // In a dry run, where it would go, and whether it is kept there for a
    // later file of the run to read.
    TDryRun::TPlace dryPlace;
    bool kept = false;
    // What is held of it: in place, or kept.
    AnsiString content;
};
