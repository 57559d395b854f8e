#include "text/LineBreakUnfolder.h"

#include "text/LineBreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

TLineBreakUnfolder::TLineBreakUnfolder(TBreakKinds& kinds, std::string_view brought, TPieceSink sink)
    : FKinds(kinds), FSink(std::move(sink)), FBytes{"\n", "\r\n", "\r", brought}
{
    for (int kind = 0; kind < 4; ++kind) {
        FLf[kind] = FBytes[kind] == "\n";
        FCrLf[kind] = FBytes[kind] == "\r\n";
    }
}

void TLineBreakUnfolder::Feed(std::string_view piece)
{
    if (piece.empty()) return;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    const std::size_t breaks = LfCount(p, end);
    const std::string_view kinds = FKinds.Next(breaks);
    assert(kinds.size() == breaks);
    // Most pieces have breaks of one form only: an LF file's, or a CR LF
    // file's, or a lone CR one's.
    bool allLf = true, allCrLf = true;
    for (const char kind : kinds) {
        allLf = allLf && FLf[static_cast<unsigned char>(kind)];
        allCrLf = allCrLf && FCrLf[static_cast<unsigned char>(kind)];
    }
    if (allLf) {
        FKinds.Drop(breaks);
        FSink(piece);
        return;
    }
    // Room for each break as CR LF, or as the break brought where longer.
    const std::size_t widest = std::max<std::size_t>(2, FBytes[TBreakKinds::Brought].size());
    if (FUnfolded.size() < piece.size() + breaks * widest + 16) FUnfolded.resize(piece.size() + breaks * widest + 16);
    char* out = FUnfolded.data();
    if (allCrLf) {
        out += WriteCrLf(piece, out);
    } else {
        std::size_t next = 0;
        // Writes the LF at at as the next kind's bytes; the byte after it.
        auto unfold = [&](const char* at) {
            const std::string_view bytes = FBytes[static_cast<unsigned char>(kinds[next++])];
            for (const char c : bytes) *out++ = c;
            return at + 1;
        };
#if defined(__SSE2__)
        // A block at a time, as the folder takes them.
        const __m128i lf = _mm_set1_epi8('\n');
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
            if (!lfs) {
                p += 16;
                out += 16;
                continue;
            }
            const unsigned k = static_cast<unsigned>(__builtin_ctz(lfs));
            out += k;
            p = unfold(p + k);
        }
#endif
        while (p != end) {
            if (*p != '\n') *out++ = *p++;
            else p = unfold(p);
        }
    }
    FKinds.Drop(breaks);
    FSink(std::string_view(FUnfolded.data(), static_cast<std::size_t>(out - FUnfolded.data())));
}
