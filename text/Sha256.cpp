/*
 * Computes a digest incrementally: whole 64-byte blocks go straight from the caller's bytes to the
 * compression, and a remainder waits in FBuffer for the next piece. Finishing sends the padding
 * and the length through the same path, so the last block needs no code of its own.
 */
#include "text/Sha256.h"

#include "text/Sha256Blocks.h"

#include <cstring>

namespace {

void Blocks(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count)
{
    if (!Sha256Hardware(state, blocks, count)) Sha256Portable(state, blocks, count);
}

} // namespace

TSha256::TSha256()
    : FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void TSha256::Add(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    FLength += left;
    if (FHeld) {
        const std::size_t taken = std::min(left, sizeof FBuffer - FHeld);
        std::memcpy(FBuffer + FHeld, p, taken);
        FHeld += taken;
        p += taken;
        left -= taken;
        // Still short of a block: going on would copy an empty rest over the buffer and set FHeld
        // to 0.
        if (FHeld < sizeof FBuffer) return;
        Blocks(FState, FBuffer, 1);
        FHeld = 0;
    }
    Blocks(FState, p, left / 64);
    p += left / 64 * 64;
    left %= 64;
    std::memcpy(FBuffer, p, left);
    FHeld = left;
}

TSha256::TDigest TSha256::Finish()
{
    // Taken before the padding, which Add counts into FLength too.
    const std::uint64_t bits = FLength * 8;
    static const std::uint8_t Padding[64] = {0x80};
    // Fills up to 56 bytes modulo 64, leaving room for the 8 length bytes: 3 held take 53 more, 60
    // held take 60 and spill into another block.
    Add(std::string_view(reinterpret_cast<const char*>(Padding), 1 + (FHeld < 56 ? 55 - FHeld : 119 - FHeld)));
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Add(std::string_view(reinterpret_cast<const char*>(length), sizeof length));
    TDigest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(FState[i] >> (24 - 8 * j));
    return digest;
}

AnsiString TSha256::Hex(const TDigest& digest)
{
    static const char Digits[] = "0123456789abcdef";
    AnsiString hex;
    for (const std::uint8_t byte : digest) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0xF];
    }
    return hex;
}
