#include "text/ByteSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define SWAPSTER_X86 1
#endif

namespace {

using Index = std::ptrdiff_t;

// The start (less one) and period of the maximal suffix of x under the byte
// order, or under its reverse: half of the critical factorisation.
Index MaximalSuffix(const unsigned char* x, Index m, bool reversed, Index& period)
{
    Index start = -1, j = 0, k = 1;
    period = 1;
    while (j + k < m) {
        const unsigned char a = x[j + k];
        const unsigned char b = x[start + k];
        if (reversed ? a > b : a < b) {
            j += k;
            k = 1;
            period = j - start;
        } else if (a == b) {
            if (k != period) {
                ++k;
            } else {
                j += period;
                k = 1;
            }
        } else {
            start = j++;
            k = period = 1;
        }
    }
    return start;
}

// Crochemore and Perrin's Two-Way search: constant space, at most 2n byte
// comparisons, for the texts on which the filter below would degrade.
const char* TwoWay(const unsigned char* y, Index n, const unsigned char* x, Index m)
{
    Index p, q;
    const Index i = MaximalSuffix(x, m, false, p);
    const Index j = MaximalSuffix(x, m, true, q);
    const Index ell = i > j ? i : j;
    Index period = i > j ? p : q;
    if (std::memcmp(x, x + period, static_cast<std::size_t>(ell + 1)) == 0) {
        // A periodic needle: what matched of the last period is remembered.
        Index memory = -1;
        for (Index at = 0; at <= n - m;) {
            Index k = std::max(ell, memory) + 1;
            while (k < m && x[k] == y[k + at]) ++k;
            if (k < m) {
                at += k - ell;
                memory = -1;
                continue;
            }
            k = ell;
            while (k > memory && x[k] == y[k + at]) --k;
            if (k <= memory) return reinterpret_cast<const char*>(y + at);
            at += period;
            memory = m - period - 1;
        }
        return nullptr;
    }
    period = std::max(ell + 1, m - ell - 1) + 1;
    for (Index at = 0; at <= n - m;) {
        Index k = ell + 1;
        while (k < m && x[k] == y[k + at]) ++k;
        if (k < m) {
            at += k - ell;
            continue;
        }
        k = ell;
        while (k >= 0 && x[k] == y[k + at]) --k;
        if (k < 0) return reinterpret_cast<const char*>(y + at);
        at += period;
    }
    return nullptr;
}

// How common a byte is in the texts a run searches (text, markup, source
// code): lower is rarer. Only the order matters.
constexpr int Commonness(unsigned char c)
{
    if (c == ' ' || c == 'e' || c == 't' || c == 'a' || c == 'o' || c == 'i' || c == 'n') return 9;
    if (c >= 'a' && c <= 'z') return 7;
    if (c == '<' || c == '>' || c == '/' || c == '"' || c == '=' || c == '\r' || c == '\n' || c == '\t') return 6;
    if (c == '.' || c == ',' || c == '-' || c == '_' || c == ';' || c == ':' || c == '(' || c == ')') return 5;
    if (c >= '0' && c <= '9') return 4;
    if (c >= 'A' && c <= 'Z') return 3;
    if (c < 0x80) return 2;
    return 1;
}

// The position after the first of the needle's rarest byte, which with the
// first byte makes the pair that a candidate must show; the furthest of the
// rarest, so that the two bytes say the most about each other.
std::size_t ProbePosition(const char* needle, std::size_t size)
{
    std::size_t best = size - 1;
    for (std::size_t k = size - 1; k >= 1; --k)
        if (Commonness(static_cast<unsigned char>(needle[k])) < Commonness(static_cast<unsigned char>(needle[best])))
            best = k;
    return best;
}

// Verifying candidates may cost this many bytes beyond twice the bytes passed
// before the search hands the rest of the text to TwoWay.
constexpr std::size_t VerifySlack = 4096;

// What a vector scan needs and leaves: the text and needle, the needle's last
// index and probe position, the end of the candidates; where it stopped (at)
// and how many bytes it verified.
struct TScan {
    const char* hay;
    const char* needle;
    std::size_t last;
    std::size_t probe;
    std::size_t stop;
    std::size_t at = 0;
    std::size_t verified = 0;

    bool Candidate(std::size_t i)
    {
        verified += last;
        return std::memcmp(hay + i + 1, needle + 1, last) == 0;
    }
};

#if defined(SWAPSTER_X86)
// Positions where the first byte, the probe byte and the last byte all fit
// are candidates, checked whole: 16 or 32 positions at a time. Each returns
// the match, or nullptr where it ran out of whole blocks or of verifying.
__attribute__((target("sse2"))) const char* ScanSse2(TScan& scan)
{
    const __m128i first = _mm_set1_epi8(scan.needle[0]);
    const __m128i second = _mm_set1_epi8(scan.needle[scan.probe]);
    const __m128i third = _mm_set1_epi8(scan.needle[scan.last]);
    for (; scan.at + 16 <= scan.stop; scan.at += 16) {
        const char* const at = scan.hay + scan.at;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + scan.probe));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + scan.last));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)), _mm_cmpeq_epi8(c, third))));
        for (; mask; mask &= mask - 1) {
            const std::size_t i = scan.at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (scan.Candidate(i)) return scan.hay + i;
        }
        if (scan.verified > 2 * scan.at + VerifySlack) break;
    }
    return nullptr;
}

__attribute__((target("avx2"))) const char* ScanAvx2(TScan& scan)
{
    const __m256i first = _mm256_set1_epi8(scan.needle[0]);
    const __m256i second = _mm256_set1_epi8(scan.needle[scan.probe]);
    const __m256i third = _mm256_set1_epi8(scan.needle[scan.last]);
    for (; scan.at + 32 <= scan.stop; scan.at += 32) {
        const char* const at = scan.hay + scan.at;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + scan.probe));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + scan.last));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second)), _mm256_cmpeq_epi8(c, third))));
        for (; mask; mask &= mask - 1) {
            const std::size_t i = scan.at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (scan.Candidate(i)) return scan.hay + i;
        }
        if (scan.verified > 2 * scan.at + VerifySlack) break;
    }
    return nullptr;
}

// The widest scan this processor has; checked once.
const char* VectorScan(TScan& scan)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool sse2 = __builtin_cpu_supports("sse2");
    if (avx2) return ScanAvx2(scan);
    if (sse2) return ScanSse2(scan);
    return nullptr;
}
#else
const char* VectorScan(TScan&) { return nullptr; }
#endif

} // namespace

const char* FindBytesPortable(const char* hay, std::size_t haySize, const char* needle, std::size_t needleSize)
{
    if (needleSize == 0) return hay;
    if (needleSize > haySize) return nullptr;
    if (needleSize == 1) return static_cast<const char*>(std::memchr(hay, needle[0], haySize));

    TScan scan{hay, needle, needleSize - 1, ProbePosition(needle, needleSize), haySize - (needleSize - 1)};
    if (const char* found = VectorScan(scan)) return found;
    // The tail, or all of it without vectors, a byte at a time from memchr.
    std::size_t& at = scan.at;
    const std::size_t stop = scan.stop;
    while (at < stop && scan.verified <= 2 * at + VerifySlack) {
        const void* found = std::memchr(hay + at, needle[0], stop - at);
        if (!found) return nullptr;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - hay);
        if (hay[at + scan.probe] == needle[scan.probe] && scan.Candidate(at)) return hay + at;
        ++at;
    }
    if (at >= stop) return nullptr;
    return TwoWay(reinterpret_cast<const unsigned char*>(hay + at), static_cast<Index>(haySize - at),
                  reinterpret_cast<const unsigned char*>(needle), static_cast<Index>(needleSize));
}

const char* FindBytes(const char* hay, std::size_t haySize, const char* needle, std::size_t needleSize)
{
#if defined(__GLIBC__)
    return static_cast<const char*>(::memmem(hay, haySize, needle, needleSize));
#else
    return FindBytesPortable(hay, haySize, needle, needleSize);
#endif
}
