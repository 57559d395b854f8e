/*
 * Converts names between UTF-8 bytes and UTF-16 units, one character per loop pass in each
 * direction. ToUtf16 checks its input and may refuse it, while ToUtf8 has no failure result and
 * takes any sequence of units.
 */
#include "text/win32/Utf16.h"

#include "text/Unicode.h"

namespace {

bool IsTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

bool ToUtf16(std::string_view text, std::wstring& wide)
{
    // On a false return, wide keeps the characters converted before the bad byte.
    wide.clear();
    wide.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const unsigned char lead = *p;
        std::size_t length;
        char32_t code, least;
        // least is the smallest code that needs this length.
        if (lead < 0x80) length = 1, code = lead, least = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, least = 0x10000;
        else return false;
        if (static_cast<std::size_t>(end - p) < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (!IsTrail(p[i])) return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        // Refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogate codes pass, as the
        // round trip needs them.
        if (code < least || code > 0x10FFFF) return false;
        p += length;
        if (code < 0x10000) {
            wide += static_cast<wchar_t>(code);
        } else {
            // For 0x1F600 the remainder is 0xF600, giving 0xD83D and 0xDE00.
            wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return true;
}

AnsiString ToUtf8(std::wstring_view wide)
{
    AnsiString text;
    text.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t code = static_cast<char16_t>(wide[i]);
        // A high surrogate that is last or has no low one after it stays as it is.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t low = static_cast<char16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(text, code);
    }
    return text;
}
