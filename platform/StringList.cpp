#include "platform/StringList.h"

#include "platform/FileIO.h"
#include "platform/SysUtils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cassert>
#include <cstdint>
#include <utility>

namespace {

// How many line breaks of [begin, end) are a lone CR or a lone LF, each of
// which Text() turns into CR LF: 0 for text already in that form, found in
// one pass at memory speed because almost every file loaded is in it or in
// the LF-only form. Stretches whose breaks all pair up are passed without
// counting.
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

// The first CR or LF in [p, end), or end.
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

// True when text is in the form Text() gives: every break CR LF, one at the end.
bool InJoinedForm(std::string_view text, std::size_t loneBreaks)
{
    return text.empty() || (loneBreaks == 0 && EndsWithBreak(text));
}

// text with every line break as CR LF and a CR LF after the last line, given
// how many of its breaks are lone: one pass that copies the runs between breaks.
AnsiString Rebuilt(std::string_view text, std::size_t loneBreaks)
{
    AnsiString result;
    ReserveForFill(result, text.size() + loneBreaks + (EndsWithBreak(text) ? 0 : 2));
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const char* const stop = NextBreak(p, end);
        result.append(p, stop);
        if (stop == end) break;
        result.append("\r\n", 2);
        p = stop + (*stop == '\r' && stop + 1 != end && stop[1] == '\n' ? 2 : 1);
    }
    if (!EndsWithBreak(text)) result.append("\r\n", 2);
    return result;
}

// text in the form Text() gives. Text already in it is handed back without a copy.
AnsiString NormaliseLineBreaks(AnsiString text)
{
    const std::size_t lone = LoneBreaks(text.data(), text.data() + text.size());
    if (InJoinedForm(text, lone)) return text;
    return Rebuilt(text, lone);
}

} // namespace

bool TStringList::IsJoinedText(std::string_view text)
{
    return InJoinedForm(text, LoneBreaks(text.data(), text.data() + text.size()));
}

bool TStringList::BreaksAreCrLf(std::string_view text)
{
    return LoneBreaks(text.data(), text.data() + text.size()) == 0;
}

void TStringList::Clear()
{
    AnsiString().swap(FText);
    FBorrowed = {};
    FOwner.reset();
}

void TStringList::LoadFromFile(const AnsiString& fileName)
{
    Clear();
    FText = NormaliseLineBreaks(ReadWholeFile(fileName));
}

void TStringList::LoadFromBytes(std::string_view bytes, std::shared_ptr<const void> owner)
{
    Clear();
    const std::size_t lone = LoneBreaks(bytes.data(), bytes.data() + bytes.size());
    if (!InJoinedForm(bytes, lone)) {
        FText = Rebuilt(bytes, lone);
    } else if (owner) {
        FBorrowed = bytes;
        FOwner = std::move(owner);
    } else {
        FText.assign(bytes);
    }
}

const AnsiString& TStringList::Text() const
{
    if (FOwner) {
        FText.assign(FBorrowed);
        FBorrowed = {};
        FOwner.reset();
    }
    return FText;
}

std::string_view TStringList::View() const { return FOwner ? FBorrowed : std::string_view(FText); }

AnsiString TStringList::TakeText()
{
    AnsiString text = FOwner ? AnsiString(FBorrowed) : std::move(FText);
    Clear();
    return text;
}

void TStringList::SetText(AnsiString text)
{
    Clear();
    FText = NormaliseLineBreaks(std::move(text));
}

void TStringList::SetCrLfText(AnsiString text)
{
    assert(BreaksAreCrLf(text));
    Clear();
    if (!text.empty() && text.back() != '\n') text.append("\r\n", 2);
    FText = std::move(text);
}

void TStringList::SaveToFile(const AnsiString& fileName) const { WriteWholeFile(fileName, View()); }
