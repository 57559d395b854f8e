/*
 * Searches and replaces in UTF-8 text byte by byte, without accepting a match that starts in the
 * middle of a character, and prepares large buffers for being filled. AnsiPos and StringReplace
 * both rest on AnsiFind, which takes candidates from FindBytes and checks them with
 * IsInsideCharacter where needed.
 */
#include "text/SysUtils.h"

#include "text/ByteSearch.h"

#include <cstdint>
#include <cstring>
#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// How many bytes the UTF-8 character led by b has, or 0 when b leads none.
int SequenceLength(unsigned char b)
{
    // C0, C1 and F5 to FF are left out because they never occur in valid UTF-8.
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

} // namespace

bool IsInsideCharacter(unsigned char prev1, unsigned char prev2, unsigned char prev3, unsigned char c)
{
    if (!IsTrailByte(c)) return false;
    const unsigned char prev[3] = {prev1, prev2, prev3};
    // Walks back to the nearest byte that is not a trail byte; c is inside if the sequence led
    // there reaches past k bytes. In E2 82 AC the AC finds E2 at k = 2, and 3 > 2; a further AC
    // finds it at k = 3 and stands alone.
    for (int k = 1; k <= 3; ++k) {
        const unsigned char b = prev[k - 1];
        if (IsTrailByte(b)) continue;
        return SequenceLength(b) > k;
    }
    return false;
}

std::size_t AnsiFind(std::string_view text, std::string_view pattern, std::size_t from)
{
    if (pattern.empty() || from > text.size() || text.size() - from < pattern.size()) return std::string_view::npos;
    // Only a pattern that begins with a trail byte can match inside a character, so other patterns
    // skip the check.
    const bool mayFallInside = IsTrailByte(static_cast<unsigned char>(pattern[0]));
    const char* const base = text.data();
    std::size_t at = from;
    while (at + pattern.size() <= text.size()) {
        const char* hit = FindBytes(base + at, text.size() - at, pattern.data(), pattern.size());
        if (!hit) return std::string_view::npos;
        at = static_cast<std::size_t>(hit - base);
        auto before = [&](std::size_t k) -> unsigned char {
            // Looks back from base, not from the starting offset, so a search begun inside a
            // character still sees its lead byte.
            return at >= k ? static_cast<unsigned char>(base[at - k]) : 0;
        };
        if (!mayFallInside || !IsInsideCharacter(before(1), before(2), before(3), static_cast<unsigned char>(base[at])))
            return at;
        ++at;
    }
    return std::string_view::npos;
}

std::size_t AnsiPos(std::string_view substr, std::string_view s)
{
    const std::size_t at = AnsiFind(s, substr, 0);
    // Positions count from 1, which leaves 0 to mean not found.
    return at == std::string_view::npos ? 0 : at + 1;
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern, TReplaceFlags)
{
    const std::size_t pos = AnsiPos(oldPattern, s);
    if (pos == 0) return s;
    AnsiString result;
    // Cannot wrap below zero, since a found pattern is no longer than s. Replacing b by xy in
    // abcabc has pos 2 and gives axycabc: only the first occurrence changes.
    result.reserve(s.size() - oldPattern.size() + newPattern.size());
    result.append(s, 0, pos - 1);
    result.append(newPattern);
    result.append(s, pos - 1 + oldPattern.size(), AnsiString::npos);
    return result;
}

void ReserveForFill(AnsiString& text, std::size_t capacity)
{
    text.reserve(capacity);
    // Comes after reserve, which may move the buffer, and covers only the room not yet filled.
    AdviseLargePages(text.data() + text.size(), text.capacity() - text.size());
}

void AdviseLargePages(char* buffer, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    // Below this a buffer takes few page faults anyway.
    constexpr std::size_t Large = 8 * 1024 * 1024;
    if (size < Large) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const auto stop = start + size;
    // Rounded inwards to whole pages, as madvise needs an aligned start: with pages of 4096, a
    // start of 4100 becomes 8192.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = stop & ~(page - 1);
    // Only advice: where large pages are not to be had, the buffer works as it is.
    if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
#endif
}
