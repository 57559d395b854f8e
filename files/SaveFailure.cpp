/*
 * Adds an owner number to a moved-in error, for matching later.
 */
#include "files/SaveFailure.h"

#include <utility>

TSaveFailure::TSaveFailure(Exception error, std::size_t owner) : Exception(std::move(error)), FOwner(owner) {}

std::size_t TSaveFailure::Owner() const noexcept { return FOwner; }
