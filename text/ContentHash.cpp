/*
 * Hashes a stream of bytes in stripes of 32, with the same result however the stream is cut into
 * pieces. Add runs whole stripes through four lanes, one 8-byte word to each, and holds the
 * remainder, at most 31 bytes, for the next call. Finish folds the lanes together, adds the total
 * length, then mixes in the held bytes.
 */
#include "text/ContentHash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t Prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5ull;

// bits must lie from 1 to 63, as shifting a 64-bit value by 64 is undefined.
constexpr std::uint64_t Rotated(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Little-endian, whatever the processor.
std::uint64_t Read64(const unsigned char* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t x;
        // Copied, not read through a cast pointer, since p may have any alignment.
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    std::uint64_t x = 0;
    for (int i = 7; i >= 0; --i) x = (x << 8) | p[i];
    return x;
}

std::uint32_t Read32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) { return Rotated(lane + input * Prime2, 31) * Prime1; }

std::uint64_t Merged(std::uint64_t hash, std::uint64_t lane) { return (hash ^ Round(0, lane)) * Prime1 + Prime4; }

} // namespace

void TContentHash::Stripe(const unsigned char* bytes)
{
    for (int i = 0; i < 4; ++i) FLanes[i] = Round(FLanes[i], Read64(bytes + 8 * i));
}

void TContentHash::Add(std::string_view piece)
{
    FLength += piece.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t size = piece.size();
    // Held bytes come earlier in the stream, so they are made up to a stripe first: with 20 held
    // and 50 given, 12 complete a stripe, 32 make another and 6 are held.
    if (FHeldSize > 0) {
        const std::size_t taken = std::min(size, sizeof FHeld - FHeldSize);
        std::memcpy(FHeld + FHeldSize, bytes, taken);
        FHeldSize += taken;
        bytes += taken;
        size -= taken;
        if (FHeldSize < sizeof FHeld) return;
        Stripe(FHeld);
        FHeldSize = 0;
    }
    for (; size >= 32; bytes += 32, size -= 32) Stripe(bytes);
    std::memcpy(FHeld, bytes, size);
    FHeldSize = size;
}

std::uint64_t TContentHash::Finish()
{
    std::uint64_t hash = Prime5;
    // Under 32 bytes no stripe has run, so the lanes still have their starting values and are left
    // out.
    if (FLength >= 32) {
        hash = Rotated(FLanes[0], 1) + Rotated(FLanes[1], 7) + Rotated(FLanes[2], 12) + Rotated(FLanes[3], 18);
        for (const std::uint64_t lane : FLanes) hash = Merged(hash, lane);
    }
    hash += FLength;
    const unsigned char* p = FHeld;
    std::size_t left = FHeldSize;
    // 31 held bytes, the most there can be, go as three words of 8, one of 4 and three single
    // bytes.
    for (; left >= 8; p += 8, left -= 8) hash = Rotated(hash ^ Round(0, Read64(p)), 27) * Prime1 + Prime4;
    if (left >= 4) {
        hash = Rotated(hash ^ static_cast<std::uint64_t>(Read32(p)) * Prime1, 23) * Prime2 + Prime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) hash = Rotated(hash ^ *p * Prime5, 11) * Prime1;
    hash ^= hash >> 33;
    hash *= Prime2;
    hash ^= hash >> 29;
    hash *= Prime3;
    hash ^= hash >> 32;
    return hash;
}
