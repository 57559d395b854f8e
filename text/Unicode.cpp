/*
 * Converts strictly between UTF-8 and UTF-16 of either byte order, and measures how much of a
 * piece's end is a character cut short. The functions share no state. DecodeUtf8 judges multi-byte
 * sequences for both IsValidUtf8 and Utf8ToUtf16, while Utf16ToUtf8 pairs surrogates and writes
 * through AppendUtf8, or only checks when given no output. The converters append, and on failure
 * leave what they had already written.
 */
#include "text/Unicode.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t UnitAt(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? static_cast<char32_t>(p[0] << 8 | p[1]) : static_cast<char32_t>(p[1] << 8 | p[0]);
}

// Whether one of the four UTF-16 units at p is a surrogate (0xD800 to
// 0xDFFF), found in one word: each 16 bits of it one unit, or one unit with
// its bytes swapped where the file's byte order is not the machine's.
bool HasSurrogate(const unsigned char* p, bool bigEndian)
{
    // Eight bytes must be readable at p; memcpy makes the load valid at any alignment.
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const bool asMachine = bigEndian == (std::endian::native == std::endian::big);
    const std::uint64_t mask = asMachine ? 0xF800F800F800F800u : 0x00F800F800F800F8u;
    const std::uint64_t surrogate = asMachine ? 0xD800D800D800D800u : 0x00D800D800D800D8u;
    // A unit is a surrogate where these 16 bits are 0.
    const std::uint64_t x = (word & mask) ^ surrogate;
    // A 16-bit lane of x that is 0 becomes 0xFFFF, or 0xFFFE after a borrow from below, and its
    // top bit survives ~x. Other lanes are at least 8, so a borrow cannot set their top bit, and
    // one already set is removed by ~x. Unit 0xD83D gives 0 here, 0x0041 gives 0xD800.
    return ((x - 0x0001000100010001u) & ~x & 0x8000800080008000u) != 0;
}

void AppendUnit(AnsiString& bytes, char32_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
}

} // namespace

std::size_t DecodeUtf8(std::string_view text, char32_t& code)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (text.empty()) return 0;
    const unsigned char lead = *p;
    std::size_t length;
    char32_t least;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. least
    // catches the longer overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, least = 0x10000;
    else return 0;
    // Checked before the loop, which reads p[1] to p[length - 1].
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::size_t Utf8Length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

std::size_t CutUtf8Tail(std::string_view text)
{
    const auto* const end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
    std::size_t trailing = 0; // continuation bytes at the end
    // Three is the most continuation bytes a sequence can have, so the scan need not go further
    // back.
    while (trailing < 3 && trailing < text.size() && (end[-1 - static_cast<std::ptrdiff_t>(trailing)] & 0xC0) == 0x80)
        ++trailing;
    if (trailing == text.size()) return 0;
    const std::size_t length = Utf8Length(end[-1 - static_cast<std::ptrdiff_t>(trailing)]);
    // After E2 82, trailing is 1 and 3 > 2, so 2 bytes are cut; after E2 82 AC, 3 > 3 fails and
    // nothing is.
    return length > trailing + 1 ? trailing + 1 : 0;
}

void AppendUtf8(AnsiString& text, char32_t code)
{
    // Each byte after the first carries six bits: 0x20AC becomes E2 82 AC.
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        // Most text is ASCII: eight bytes at a time while none has its high bit.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                p += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        char32_t code;
        // The view runs to the end of the text, so a sequence cut short there is refused.
        const std::size_t length = DecodeUtf8(std::string_view(p, static_cast<std::size_t>(end - p)), code);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, AnsiString* text)
{
    if (bytes.size() % 2 != 0) return false;
    // A lower bound: a unit gives at least one byte, and text grows where it gives more.
    if (text) text->reserve(text->size() + bytes.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p != end) {
        // Only checking: four units at a time while none is a surrogate.
        if (!text && end - p >= 8 && !HasSurrogate(p, bigEndian)) {
            p += 8;
            continue;
        }
        char32_t code = UnitAt(p, bigEndian);
        p += 2;
        if (IsLowSurrogate(code)) return false;
        if (IsHighSurrogate(code)) {
            if (p == end) return false;
            const char32_t low = UnitAt(p, bigEndian);
            if (!IsLowSurrogate(low)) return false;
            p += 2;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (text) AppendUtf8(*text, code);
    }
    return true;
}

std::size_t CutUtf16Tail(std::string_view bytes, bool bigEndian)
{
    // Clearing the lowest bit drops an odd last byte. Of 5 bytes whose second unit is a high
    // surrogate, whole goes from 4 to 2 and 3 bytes are reported.
    std::size_t whole = bytes.size() & ~std::size_t(1);
    if (whole >= 2 &&
        IsHighSurrogate(UnitAt(reinterpret_cast<const unsigned char*>(bytes.data()) + whole - 2, bigEndian)))
        whole -= 2;
    return bytes.size() - whole;
}

bool Utf8ToUtf16(std::string_view text, bool bigEndian, AnsiString& bytes)
{
    // Enough for any valid text: ASCII doubles, and longer sequences take no more bytes in UTF-16
    // than in UTF-8.
    bytes.reserve(bytes.size() + text.size() * 2);
    while (!text.empty()) {
        char32_t code = static_cast<unsigned char>(text.front());
        std::size_t length = 1;
        // ASCII stands for itself with length 1; the decoder runs only from 0x80 up and then
        // replaces code.
        if (code >= 0x80 && (length = DecodeUtf8(text, code)) == 0) return false;
        text.remove_prefix(length);
        if (code < 0x10000) {
            AppendUnit(bytes, code, bigEndian);
        } else {
            // 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give
            // D83D DE00.
            AppendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10), bigEndian);
            AppendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF), bigEndian);
        }
    }
    return true;
}
