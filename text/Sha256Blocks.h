#pragma once

#include <cstddef>
#include <cstdint>

// SHA-256's compression of whole 64-byte blocks into its state of eight
// words, in two ways that give the same.

// On any processor.
void Sha256Portable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);

// With the processor's SHA instructions, several times faster; false, with
// state as it was, on a processor without them.
bool Sha256Hardware(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);
