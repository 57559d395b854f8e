#pragma once

#include <cstddef>

// How many more descriptors the process may open now: its soft limit less
// those it has open (POSIX), or a number that bounds nothing where the system
// sets no such limit (Windows). What a run keeps open at once (files read
// ahead, temporaries made ahead, saves pending) is sized by it.
std::size_t FreeDescriptors();

// Raises the process's soft limit on open descriptors to its hard limit
// where that is higher (POSIX); does nothing where there is none. Called once
// as a program starts.
void RaiseDescriptorLimit();
