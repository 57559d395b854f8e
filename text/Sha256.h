#pragma once

#include "text/AnsiString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The SHA-256 digest of bytes given in pieces: what an undo record keeps of
// the content a run left, to tell later whether anyone changed it since.
class TSha256 {
public:
    using TDigest = std::array<std::uint8_t, 32>;

    TSha256();

    // Adds the next piece of the bytes.
    void Add(std::string_view bytes);

    // The digest of all the bytes added; the object is spent then.
    TDigest Finish();

    // digest as 64 lowercase hexadecimal digits.
    static AnsiString Hex(const TDigest& digest);

private:
    std::uint32_t FState[8];
    std::uint8_t FBuffer[64];
    std::size_t FHeld = 0;
    std::uint64_t FLength = 0;
};
