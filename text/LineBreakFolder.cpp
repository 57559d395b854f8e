#include "text/LineBreakFolder.h"

#include "text/LineBreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <utility>

TLineBreakFolder::TLineBreakFolder(TBreakKinds* kinds, TPieceSink sink) : FKinds(kinds), FSink(std::move(sink)) {}

void TLineBreakFolder::Feed(std::string_view piece)
{
    if (piece.empty()) return;
    if (FPendingCr) {
        // The CR that ended the last piece, alone or with the LF that starts this one.
        FPendingCr = false;
        const bool pair = piece.front() == '\n';
        if (pair) piece.remove_prefix(1);
        Break(pair ? TBreakKinds::CrLf : TBreakKinds::Cr);
        FSink(std::string_view("\n", 1));
    }
    if (!piece.empty() && piece.back() == '\r') {
        FPendingCr = true;
        piece.remove_suffix(1);
    }
    if (piece.empty()) return;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    if (!std::memchr(p, '\r', piece.size())) {
        if (FKinds) FKinds->Append(TBreakKinds::Lf, LfCount(p, end));
        FSink(piece);
        return;
    }
    // Grown, never shrunk: filled again for every piece of a CR LF file.
    if (FFolded.size() < piece.size() + 16) FFolded.resize(piece.size() + 16);
    if (FPieceKinds.size() < piece.size()) FPieceKinds.resize(piece.size());
    char* out = FFolded.data();
    char* kind = FPieceKinds.data();
    // Writes the break at at as one LF, its kind beside; the byte after it.
    auto fold = [&](const char* at) {
        *out++ = '\n';
        if (*at == '\n') {
            *kind++ = TBreakKinds::Lf;
            return at + 1;
        }
        if (at + 1 != end && at[1] == '\n') {
            *kind++ = TBreakKinds::CrLf;
            return at + 2;
        }
        // A CR at the piece's end was taken off above: this one is lone.
        *kind++ = TBreakKinds::Cr;
        return at + 1;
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
        p = fold(p + k);
    }
#endif
    while (p != end) {
        if (*p != '\r' && *p != '\n') *out++ = *p++;
        else p = fold(p);
    }
    if (FKinds)
        FKinds->Append(std::string_view(FPieceKinds.data(), static_cast<std::size_t>(kind - FPieceKinds.data())));
    FSink(std::string_view(FFolded.data(), static_cast<std::size_t>(out - FFolded.data())));
}

void TLineBreakFolder::Finish()
{
    if (!FPendingCr) return;
    FPendingCr = false;
    Break(TBreakKinds::Cr);
    FSink(std::string_view("\n", 1));
}

void TLineBreakFolder::Break(TBreakKinds::TKind kind)
{
    if (FKinds) FKinds->Append(kind);
}
