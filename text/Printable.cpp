/*
 * Turns the raw bytes of a name into a form that can be displayed, either as code points or as a
 * byte string with escapes. Both conversions walk the text from the front, ask DecodeUtf8 for the
 * length of the sequence there, and take 0 to mean that none is valid. They then move on by that
 * length or by one byte, so a bad byte never hides the characters after it.
 */
#include "text/Printable.h"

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
        // Doubled so that a name holding the four characters \x1b comes out as \\x1b and does not
        // read as an escaped byte.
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
                // A valid character that is not shown is escaped over its whole length, an invalid
                // byte alone: U+202E becomes \xe2\x80\xae, a stray FF becomes \xff.
                for (const auto* stop = p + (length ? length : 1); p != stop; ++p) AppendEscaped(out, *p);
            }
        } else {
            AppendEscaped(out, *p++);
        }
    }
    return out;
}
