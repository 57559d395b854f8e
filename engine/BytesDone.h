#pragma once

#include "text/AnsiString.h"

#include <cstdint>

// How far into a file of size bytes a run is, as the progress of a long file
// shows it: "412 of 2,048 MiB" (what is done rounded down, the size up).
AnsiString BytesDone(std::uint64_t done, std::uint64_t size);
