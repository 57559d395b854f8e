#pragma once

#include <cstddef>

// The first occurrence of the needleSize bytes at needle in the haySize bytes
// at hay, or nullptr; an empty needle occurs at hay. The same contract as
// memmem, which not every C library has: linear in haySize whatever the bytes
// (a Two-Way search takes over where candidates fail too often), and close to
// memory speed where the needle's first and last bytes are rare in the text.
const char* FindBytes(const char* hay, std::size_t haySize, const char* needle, std::size_t needleSize);

// The same search, always by this file's own code rather than the C
// library's: for the tests and benchmarks that hold it against memmem.
const char* FindBytesPortable(const char* hay, std::size_t haySize, const char* needle, std::size_t needleSize);
