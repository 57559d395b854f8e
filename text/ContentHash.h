#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The 64-bit XXH64 hash (seed 0) of bytes given in pieces: what a preview
// keeps of each file's bytes to tell, when it replaces, whether they are
// still the bytes it showed. Many times faster than a SHA-256 digest; an
// accidental change goes unseen once in 2^64, though it stands against no
// one who forges a collision on purpose (who could as well write the file
// after the run).
class TContentHash {
public:
    // Adds the next piece of the bytes.
    void Add(std::string_view bytes);

    // The hash of all the bytes added; the object is spent then.
    std::uint64_t Finish();

private:
    void Stripe(const unsigned char* bytes);

    std::uint64_t FLanes[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full, 0,
                               0 - 0x9E3779B185EBCA87ull};
    unsigned char FHeld[32] = {};
    std::size_t FHeldSize = 0;
    std::uint64_t FLength = 0;
};
