#include "platform/LineBreaks.h"

#include "platform/SysUtils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>

// Almost every file loaded is in the joined form or in the LF-only form, so
// stretches whose breaks all pair up are passed without counting.
std::size_t LoneBreaks(const char* begin, const char* end)
{
    std::size_t lone = 0;
    const char* p = begin;
    bool pendingCr = false; // the byte before p is a CR
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Two blocks of 16 at a time, their CRs and LFs as bits of one word.
    auto marks = [&](const char* at, __m128i byte) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, byte))) |
               static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, byte))) << 16;
    };
    for (; end - p >= 32; p += 32) {
        const std::uint32_t crs = marks(p, cr);
        const std::uint32_t lfs = marks(p, lf);
        // The places where an LF would complete a pair: one after each CR,
        // the first one after the previous word's last byte.
        const std::uint32_t pairing = (crs << 1) | (pendingCr ? 1u : 0u);
        if (pairing != lfs) {
            lone += static_cast<std::size_t>(__builtin_popcount(lfs & ~pairing));                  // lone LFs
            lone += static_cast<std::size_t>(__builtin_popcount(crs & ~(lfs >> 1) & 0x7FFFFFFFu)); // lone CRs
            if (pendingCr && !(lfs & 1u)) ++lone; // the previous word's last CR
        }
        pendingCr = (crs >> 31) != 0;
    }
#endif
    for (; p != end; ++p) {
        if (pendingCr && *p != '\n') ++lone;
        if (*p == '\n' && !pendingCr) ++lone;
        pendingCr = *p == '\r';
    }
    return lone + (pendingCr ? 1 : 0);
}

const char* NextBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        if (breaks) return p + __builtin_ctz(breaks);
    }
#endif
    while (p != end && *p != '\r' && *p != '\n') ++p;
    return p;
}

bool EndsWithBreak(std::string_view text) { return !text.empty() && (text.back() == '\r' || text.back() == '\n'); }

// One pass that copies the runs between breaks.
void AppendCrLf(std::string_view text, AnsiString& out)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const char* const stop = NextBreak(p, end);
        out.append(p, stop);
        if (stop == end) break;
        out.append("\r\n", 2);
        p = stop + (*stop == '\r' && stop + 1 != end && stop[1] == '\n' ? 2 : 1);
    }
}

AnsiString Rebuilt(std::string_view text, std::size_t loneBreaks)
{
    AnsiString result;
    ReserveForFill(result, text.size() + loneBreaks + (EndsWithBreak(text) ? 0 : 2));
    AppendCrLf(text, result);
    if (!EndsWithBreak(text)) result.append("\r\n", 2);
    return result;
}
