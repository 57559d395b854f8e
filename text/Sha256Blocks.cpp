/*
 * Mixes whole 64-byte blocks into a SHA-256 state, either in plain C++ or with the x86 SHA
 * instructions. Both ways expand a block's 16 words to 64, run 64 rounds on a copy of the state
 * and add the result to the state as it was before the block, so blocks must come in order.
 * Padding and the initial state are left to the caller.
 */
#include "text/Sha256Blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: at 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t Rotated(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void PortableBlock(std::uint32_t state[8], const std::uint8_t* block)
{
    std::uint32_t w[64];
    // Words are big-endian: bytes 01 02 03 04 give 0x01020304. Each byte is widened first, since
    // shifting it as an int by 24 could reach the sign bit.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotated(w[i - 15], 7) ^ Rotated(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotated(w[i - 2], 17) ^ Rotated(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = Rotated(e, 6) ^ Rotated(e, 11) ^ Rotated(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + RoundConstants[i] + w[i];
        const std::uint32_t s0 = Rotated(a, 2) ^ Rotated(a, 13) ^ Rotated(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // Moved from h down to a, so that each variable is read before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if defined(__x86_64__) || defined(__i386__)

// SSSE3 and SSE4.1 are asked for too, as HardwareBlocks shuffles and blends with them. Their bits
// are taken from c before the second query overwrites it.
bool HasShaInstructions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

// Compiled for these instructions whatever the rest of the build targets, so it may run only after
// HasShaInstructions has said yes.
__attribute__((target("sha,sse4.1"))) void HardwareBlocks(std::uint32_t state[8], const std::uint8_t* blocks,
                                                          std::size_t count)
{
    // The instructions hold the state as ABEF and CDGH.
    const __m128i bigEndian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The names list the lanes from highest to lowest: a load puts state[0], which is a, in the
    // lowest lane, hence dcba.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        // Four words of the message schedule at a time, each made just
        // before its rounds from the four before it, which keeps the
        // schedule in registers and beside the rounds that wait on it.
        __m128i w[4];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            __m128i& words = w[i % 4];
            if (i < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), bigEndian);
            } else {
                // words still holds the four words from 16 places back. At i = 4 that is W0 to W3,
                // and last is W12 to W15; the alignr gives W9 to W12, so W16 = W0 + s0(W1) + W9 +
                // s1(W14), as in PortableBlock.
                const __m128i& last = w[(i + 3) % 4];
                const __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(i + 1) % 4]),
                                                _mm_alignr_epi8(last, w[(i + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(t, last);
            }
            __m128i message =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * i])));
            // Each call does two rounds with the low two words of message and returns the new
            // ABEF, while the old ABEF becomes the new CDGH. The variables thus swap roles here,
            // and the second call, given the upper two words, swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the reordering done before the loop, so state is again a to h in memory.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

} // namespace

void Sha256Portable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += 64) PortableBlock(state, blocks);
}

bool Sha256Hardware([[maybe_unused]] std::uint32_t state[8], [[maybe_unused]] const std::uint8_t* blocks,
                    [[maybe_unused]] std::size_t count)
{
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once, at the first call. A false return comes before state is
    // touched, so the same blocks can then go to Sha256Portable.
    static const bool has = HasShaInstructions();
    if (!has) return false;
    HardwareBlocks(state, blocks, count);
    return true;
#else
    return false;
#endif
}
