/*
 * Turns text of unknown content into a form fit to show, either as escaped bytes or as code
 * points. EscapeUnprintable and ShownCharacters both handle ASCII themselves and give the other
 * bytes to DecodeUtf8. When it returns 0 they step over a single byte, so decoding picks up again
 * at the next one.
 */
#include "platform/Printable.h"

namespace {

#if defined(_WIN32)
constexpr bool BackslashIsSeparator = true;
#else
constexpr bool BackslashIsSeparator = false;
#endif

bool Shown(char32_t code)
{
    if (code < 0xA0) return false; // C1 controls
    if (code >= 0x202A && code <= 0x202E) return false;
    if (code >= 0x2066 && code <= 0x2069) return false;
    return true;
}

void AppendEscaped(AnsiString& out, unsigned char byte)
{
    static const char Hex[] = "0123456789abcdef";
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0xF];
}

} // namespace

// Returns how many bytes the first character takes, or 0 for empty, cut short or malformed text
// and also for ASCII, which callers must handle first. code is meaningful only when the result is
// not 0. For E2 82 AC it goes from 0x2 to 0x82 to 0x20AC, and the length is 3.
std::size_t DecodeUtf8(std::string_view text, char32_t& code)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (text.empty()) return 0;
    const unsigned char lead = *p;
    std::size_t length;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, least = 0x10000;
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    // least rejects overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::u32string ShownCharacters(std::string_view text)
{
    std::u32string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        char32_t code;
        if (static_cast<unsigned char>(text.front()) < 0x80) {
            shown += static_cast<char32_t>(text.front());
            text.remove_prefix(1);
        } else if (const std::size_t length = DecodeUtf8(text, code)) {
            shown += code;
            text.remove_prefix(length);
        } else {
            shown += U'\uFFFD';
            text.remove_prefix(1);
        }
    }
    return shown;
}

AnsiString EscapeUnprintable(std::string_view text)
{
    AnsiString out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        // Doubled so that a literal \x1b in the text, written as \\x1b, differs from an escaped
        // ESC byte.
        if (*p == '\\' && !BackslashIsSeparator) {
            out += "\\\\";
            ++p;
        } else if (*p >= 0x20 && *p < 0x7F) {
            out += static_cast<char>(*p++);
        } else if (char32_t code; *p >= 0x80) {
            const std::size_t length =
                DecodeUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), code);
            if (length != 0 && Shown(code)) {
                out.append(reinterpret_cast<const char*>(p), length);
                p += length;
            } else {
                // A valid character that is not shown is escaped whole, U+0085 as \xc2\x85; where
                // decoding failed, only the one byte is.
                for (const auto* stop = p + (length ? length : 1); p != stop; ++p) AppendEscaped(out, *p);
            }
        } else {
            AppendEscaped(out, *p++);
        }
    }
    return out;
}
