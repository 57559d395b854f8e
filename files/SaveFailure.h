#pragma once

#include "text/Exception.h"

#include <cstddef>

// A save that failed when it was committed, told with the file of the run
// that made it (see TDirectory::SetSaveOwner), so that a run can tell which
// of its files did not change.
class TSaveFailure : public Exception {
public:
    // The error error, of a save that owner made.
    TSaveFailure(Exception error, std::size_t owner);

    // What the run set as the owner of the saves when this one was made.
    std::size_t Owner() const noexcept;

private:
    std::size_t FOwner;
};
