#include "platform/StringList.h"

#include "platform/FileIO.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace {

// True when every CR in [begin, end) is followed by an LF and every LF
// follows a CR: the form that Text() holds, checked at memory speed because
// almost every file loaded is already in it or in the LF-only form.
bool AllBreaksAreCrLf(const char* begin, const char* end)
{
    const char* p = begin;
    bool pendingCr = false; // the byte before p is a CR
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        // Each LF must stand one place after a CR, the first one after the
        // previous block's last byte.
        if ((((crs << 1) | (pendingCr ? 1u : 0u)) & 0xFFFFu) != lfs) return false;
        pendingCr = (crs & 0x8000u) != 0;
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\n' && !pendingCr) return false;
        if (*p != '\n' && pendingCr) return false;
        pendingCr = *p == '\r';
    }
    return !pendingCr;
}

// text with every line break as CR LF and a CR LF after the last line. Text
// that is already in that form is handed back without a copy.
AnsiString NormaliseLineBreaks(AnsiString text)
{
    if (text.empty()) return text;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char last = text.back();
    const bool endsWithBreak = last == '\r' || last == '\n';
    if (endsWithBreak && AllBreaksAreCrLf(begin, end)) return text;

    std::size_t loneBreaks = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p)
        if (p + 1 == end || p[1] != '\n') ++loneBreaks;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        if (p == begin || p[-1] != '\r') ++loneBreaks;
    AnsiString result;
    result.reserve(text.size() + loneBreaks + (endsWithBreak ? 0 : 2));
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\r') {
            result += "\r\n";
            if (p + 1 != end && p[1] == '\n') ++p;
        } else if (*p == '\n') {
            result += "\r\n";
        } else {
            const char* stop = p;
            while (stop != end && *stop != '\r' && *stop != '\n') ++stop;
            result.append(p, stop);
            p = stop - 1;
        }
    }
    if (!endsWithBreak) result += "\r\n";
    return result;
}

} // namespace

void TStringList::Clear() { AnsiString().swap(FText); }

void TStringList::LoadFromFile(const AnsiString& fileName)
{
    Clear();
    FText = NormaliseLineBreaks(ReadWholeFile(fileName));
}

const AnsiString& TStringList::Text() const { return FText; }

AnsiString TStringList::TakeText()
{
    AnsiString text = std::move(FText);
    Clear();
    return text;
}

void TStringList::SetText(AnsiString text) { FText = NormaliseLineBreaks(std::move(text)); }

void TStringList::SaveToFile(const AnsiString& fileName) const { WriteWholeFile(fileName, FText); }
