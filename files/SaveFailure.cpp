/*
 * Wraps an error with the owner and stop flag by which a run sorts its failures.
 */
#include "files/SaveFailure.h"

#include <utility>

TSaveFailure::TSaveFailure(Exception error, std::size_t owner, bool stopped)
    : Exception(std::move(error)), FOwner(owner), FStopped(stopped)
{
}

std::size_t TSaveFailure::Owner() const noexcept { return FOwner; }

bool TSaveFailure::Stopped() const noexcept { return FStopped; }
