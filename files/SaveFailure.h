#pragma once

#include "text/Exception.h"

#include <cstddef>

// A save that failed when it was committed, told with the file of the run
// that made it (see TDirectory::SetSaveOwner), so that a run can tell which
// of its files did not change.
class TSaveFailure : public Exception {
public:
    // The error error, of a save that owner made; stopped where the save was
    // dropped because the run was stopped, which is no error to report.
    TSaveFailure(Exception error, std::size_t owner, bool stopped = false);

    // What the run set as the owner of the saves when this one was made.
    std::size_t Owner() const noexcept;

    // Whether the save was dropped by a stop (see TCommitQueue::Drop).
    bool Stopped() const noexcept;

private:
    std::size_t FOwner;
    bool FStopped;
};
