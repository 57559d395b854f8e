#include "text/LineBreaks.h"

#include "text/SysUtils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>

namespace {

// The lone breaks of [begin, end), or with FirstOnly whether there is one,
// found at the first. Almost every file loaded is in the joined form or in
// the LF-only form, so stretches whose breaks all pair up are passed without
// counting.
template <bool FirstOnly>
std::size_t CountLoneBreaks(const char* begin, const char* end)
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
            const std::uint32_t loneLfs = lfs & ~pairing;
            const std::uint32_t loneCrs = crs & ~(lfs >> 1) & 0x7FFFFFFFu;
            const bool lastCrLone = pendingCr && !(lfs & 1u); // the previous word's last CR
            if constexpr (FirstOnly) {
                if (loneLfs || loneCrs || lastCrLone) return 1;
            } else {
                lone += static_cast<std::size_t>(__builtin_popcount(loneLfs));
                lone += static_cast<std::size_t>(__builtin_popcount(loneCrs));
                if (lastCrLone) ++lone;
            }
        }
        pendingCr = (crs >> 31) != 0;
    }
#endif
    for (; p != end; ++p) {
        if (pendingCr && *p != '\n') ++lone;
        if (*p == '\n' && !pendingCr) ++lone;
        pendingCr = *p == '\r';
        if (FirstOnly && lone) return 1;
    }
    return lone + (pendingCr ? 1 : 0);
}

} // namespace

std::size_t LoneBreaks(const char* begin, const char* end) { return CountLoneBreaks<false>(begin, end); }

bool HasLoneBreak(const char* begin, const char* end) { return CountLoneBreaks<true>(begin, end) != 0; }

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

std::size_t WriteCrLf(std::string_view text, char* out)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    char* const start = out;
    auto breakAt = [&](const char* at) {
        *out++ = '\r';
        *out++ = '\n';
        return at + (*at == '\r' && at + 1 != end && at[1] == '\n' ? 2 : 1);
    };
#if defined(__SSE2__)
    // A block at a time, stored whole before its first break is looked at:
    // the bytes after the break are written again, in their place, next.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        const unsigned breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        if (!breaks) {
            p += 16;
            out += 16;
            continue;
        }
        const unsigned k = static_cast<unsigned>(__builtin_ctz(breaks));
        out += k;
        p = breakAt(p + k);
    }
#endif
    for (; p != end;) {
        if (*p != '\r' && *p != '\n') {
            *out++ = *p++;
            continue;
        }
        p = breakAt(p);
    }
    return static_cast<std::size_t>(out - start);
}

void AppendCrLf(std::string_view text, AnsiString& out)
{
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size() + 16);
    out.resize(at + WriteCrLf(text, out.data() + at));
}

AnsiString Rebuilt(std::string_view text, std::size_t loneBreaks)
{
    AnsiString result;
    ReserveForFill(result, text.size() + loneBreaks + (EndsWithBreak(text) ? 0 : 2));
    AppendCrLf(text, result);
    if (!EndsWithBreak(text)) result.append("\r\n", 2);
    return result;
}

std::size_t LfCount(const char* p, const char* end)
{
    std::size_t count = 0;
#if defined(__SSE2__)
    // Each byte lane counts the LFs it meets (a match is -1) for up to 255
    // blocks, then the lanes are summed: no bit count per block.
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int blocks = 0; blocks < 255 && end - p >= 16; ++blocks, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p != end; ++p) count += *p == '\n';
    return count;
}

bool HasBreak(std::string_view text)
{
    return NextBreak(text.data(), text.data() + text.size()) != text.data() + text.size();
}

AnsiString WithBreaks(std::string_view text, std::string_view lineBreak)
{
    AnsiString result;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* const at = NextBreak(p, end);
        result.append(p, at);
        if (at == end) return result;
        result.append(lineBreak);
        p = at + (*at == '\r' && at + 1 != end && at[1] == '\n' ? 2 : 1);
    }
}
