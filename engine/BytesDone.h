#pragma once

#include "text/AnsiString.h"

#include <cstdint>

// n with a comma between each group of three digits: "2,048".
AnsiString Grouped(std::uint64_t n);

// How far into a file of size bytes a run is, as the progress of a long file
// shows it: "412 of 2,048 MiB", each rounded to the nearest MiB.
AnsiString BytesDone(std::uint64_t done, std::uint64_t size);

// n with a comma between each group of three digits: "4,000".
AnsiString Grouped(std::uint64_t n);
