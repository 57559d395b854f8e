/*
 * Folds UTF-8 names to sequences of lower-case code points and matches, orders and keys them in
 * that form. DecodeOne and LowerCase do the work for both FoldCase, which builds a whole folded
 * string, and CompareFolded, which folds two texts in step. TFileMask folds its patterns once when
 * constructed and each name once per Matches call, so MatchesPattern compares plain code points.
 * SortKey writes the folded code points back as bytes, while NameKey folds on Windows only.
 */
#include "text/FileMask.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <clocale>
#include <locale.h>
#include <wctype.h>
#endif

namespace {

// Invalid bytes map above the Unicode range so that they never equal a letter.
constexpr char32_t RawByteBase = 0x110000;

#if defined(_WIN32)
// The system's lower case of c, under the invariant locale so that the
// user's language (a Turkish dotted I, say) does not change which names match.
char32_t LowerCase(char32_t c)
{
    wchar_t in[2];
    int length = 1;
    if (c < 0x10000) {
        in[0] = static_cast<wchar_t>(c);
    } else {
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        length = 2;
    }
    wchar_t out[2];
    // A mapping that fails or changes the number of UTF-16 units leaves c as it is, so one code
    // point always folds to exactly one.
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, length, out, 2, nullptr, nullptr, 0) != length)
        return c;
    if (length == 1) return out[0] >= 0xD800 && out[0] <= 0xDFFF ? c : out[0];
    if (out[0] < 0xD800 || out[0] > 0xDBFF || out[1] < 0xDC00 || out[1] > 0xDFFF) return c;
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00);
}
#else
locale_t FoldingLocale()
{
    // Made once, on first use, and kept for later calls. Where "C.UTF-8" can't be had the "C"
    // locale stands in, and if that fails too the null result makes LowerCase fold ASCII letters
    // only.
    static const locale_t locale = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

// The lower case of c by Unicode's simple mapping, whatever the user's locale.
char32_t LowerCase(char32_t c)
{
    const locale_t locale = FoldingLocale();
    if (!locale) return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
}
#endif

// Decodes one UTF-8 character at text[i], advancing i; invalid bytes decode singly.
char32_t DecodeOne(std::string_view text, std::size_t& i)
{
    // Needs i < text.size(). A malformed sequence uses up its first byte alone, so the bytes after
    // it are decoded afresh and a valid character among them is still found.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (b < 0x80) {
        ++i;
        return b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2, code = b & 0x1F, minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, code = b & 0x0F, minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, code = b & 0x07, minimum = 0x10000;
    }
    if (length == 0 || i + length > text.size()) {
        ++i;
        return RawByteBase + b;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return RawByteBase + b;
        }
        code = (code << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past Unicode's end. E0 80 80 gives code 0,
    // below the minimum 0x800, so E0 becomes 0x1100E0 and each 80 then becomes 0x110080.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return RawByteBase + b;
    }
    i += length;
    return code;
}

bool MatchesPattern(const std::u32string& pattern, const std::u32string& name)
{
    // Greedy matching that backtracks only to the latest star: linear in practice.
    std::size_t p = 0, n = 0, starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string::npos) {
            // Lets the latest star take one more character and retries what follows it. With "*ab"
            // and "aab", the b fails against the second a, so n goes back to 1 and "ab" then
            // matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

} // namespace

std::u32string FoldCase(std::string_view text)
{
    std::u32string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = DecodeOne(text, i);
        if (c < 0x80) folded += (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
        else if (c < RawByteBase) folded += LowerCase(c);
        else folded += c;
    }
    return folded;
}

int CompareFolded(std::string_view a, std::string_view b)
{
    const auto fold = [](std::string_view text, std::size_t& i) -> char32_t {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
        }
        const char32_t c = DecodeOne(text, i);
        return c < RawByteBase ? LowerCase(c) : c;
    };
    std::size_t i = 0, k = 0;
    while (i < a.size() && k < b.size()) {
        const char32_t x = fold(a, i), y = fold(b, k);
        if (x != y) return x < y ? -1 : 1;
    }
    // Here at least one text is used up: the one with something left sorts after its own prefix,
    // and 0 means both ended together.
    return (i < a.size()) - (k < b.size());
}

std::string SortKey(std::string_view text)
{
    std::string key;
    key.reserve(text.size());
    for (const char32_t c : FoldCase(text)) {
        const auto byte = [&key](char32_t value) { key += static_cast<char>(value); };
        if (c < 0x80) {
            byte(c);
        } else if (c < 0x800) {
            byte(0xC0 | (c >> 6));
            byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            byte(0xE0 | (c >> 12));
            byte(0x80 | ((c >> 6) & 0x3F));
            byte(0x80 | (c & 0x3F));
        } else {
            byte(0xF0 | (c >> 18));
            byte(0x80 | ((c >> 12) & 0x3F));
            byte(0x80 | ((c >> 6) & 0x3F));
            byte(0x80 | (c & 0x3F));
        }
    }
    return key;
}

std::u32string NameKey(std::string_view name)
{
#if defined(_WIN32)
    return FoldCase(name);
#else
    std::u32string key;
    key.reserve(name.size());
    // The cast keeps bytes from 0x80 up at 0x80 to 0xFF where char is signed.
    for (const char c : name) key += static_cast<unsigned char>(c);
    return key;
#endif
}

TFileMask::TFileMask(std::string_view mask)
{
    while (!mask.empty()) {
        const std::size_t semicolon = mask.find(';');
        const std::string_view part = Trim(mask.substr(0, semicolon));
        if (!part.empty()) FPatterns.push_back(FoldCase(part));
        // Without this break npos + 1 would wrap to 0, remove nothing and loop forever on the last
        // pattern.
        if (semicolon == std::string_view::npos) break;
        mask.remove_prefix(semicolon + 1);
    }
}

bool TFileMask::Matches(std::string_view name) const
{
    const std::u32string folded = FoldCase(name);
    for (const std::u32string& pattern : FPatterns) {
        if (MatchesPattern(pattern, folded)) return true;
        // For a name without a dot the pattern is tried again less its ".*": "read.*" becomes
        // "read" and matches "read", and "*.*" becomes "*".
        const bool endsInDotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, U".*") == 0;
        if (endsInDotStar && folded.find(U'.') == std::u32string::npos &&
            MatchesPattern(pattern.substr(0, pattern.size() - 2), folded))
            return true;
    }
    return false;
}
