// The legacy encodings on Windows: the system's code pages.
#include "text/LegacyCodec.h"

#include "text/Unicode.h"
#include "text/win32/Utf16.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <windows.h>

namespace {

// The usual names of the code pages people ask for, beside "cpNNN",
// "windows-NNN" and the bare number.
const struct {
    const char* name;
    UINT codePage;
} KnownNames[] = {
    // clang-format off
    {"latin1", 28591}, {"iso-8859-1", 28591}, {"iso8859-1", 28591}, {"l1", 28591},
    {"iso-8859-2", 28592}, {"latin2", 28592}, {"iso-8859-5", 28595}, {"iso-8859-7", 28597},
    {"iso-8859-9", 28599}, {"iso-8859-15", 28605}, {"latin9", 28605},
    {"shift_jis", 932}, {"shift-jis", 932}, {"sjis", 932}, {"gbk", 936}, {"gb2312", 936},
    {"euc-kr", 949}, {"big5", 950}, {"koi8-r", 20866}, {"koi8-u", 21866}, {"euc-jp", 20932},
    {"us-ascii", 20127}, {"ascii", 20127}, {"ibm437", 437}, {"ibm850", 850},
    // clang-format on
};

AnsiString Lower(const AnsiString& text)
{
    AnsiString lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The code page name stands for, or 0.
UINT CodePageNamed(const AnsiString& name)
{
    const AnsiString lower = Lower(name);
    for (const auto& known : KnownNames)
        if (lower == known.name) return known.codePage;
    AnsiString digits = lower;
    for (const char* prefix : {"windows-", "cp"})
        if (digits.rfind(prefix, 0) == 0) digits.erase(0, std::char_traits<char>::length(prefix));
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != AnsiString::npos) return 0;
    return static_cast<UINT>(std::stoul(digits));
}

// How the dry run names the code page codePage.
AnsiString NameOf(UINT codePage)
{
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 874) return "windows-" + std::to_string(codePage);
    for (const auto& known : KnownNames)
        if (known.codePage == codePage && codePage < 20000) return known.name;
    return "cp" + std::to_string(codePage);
}

// Whether the code page takes the flags that refuse what it cannot convert:
// the stateful ones and GB18030 take none, and their conversions are checked
// by converting back instead (see TTextDecoder).
bool TakesFlags(UINT codePage)
{
    return !((codePage >= 50220 && codePage <= 50229) || codePage == 52936 || codePage == 54936 ||
             (codePage >= 57002 && codePage <= 57011) || codePage == 42);
}

// How a code page's text may be cut between characters from its bytes alone.
enum class TCut {
    // One byte a character.
    Anywhere,
    // One byte, or a lead byte and the one after it.
    AfterLeadBytes,
    // The stateful code pages, GB18030 with its four-byte forms, and any whose
    // characters may take more than two bytes: a piece is kept until the last
    // one and the text converted whole, so those hold the whole file.
    Nowhere,
};

class TCodePageCodec : public TLegacyCodec {
public:
    TCodePageCodec(UINT codePage, AnsiString name) : FCodePage(codePage), FName(std::move(name))
    {
        CPINFO info;
        if (!TakesFlags(codePage) || !::GetCPInfo(codePage, &info) || info.MaxCharSize > 2) FCut = TCut::Nowhere;
        else if (info.MaxCharSize == 2) FCut = TCut::AfterLeadBytes;
        for (unsigned byte = 0; byte < 256; ++byte)
            FLeadByte[byte] =
                FCut == TCut::AfterLeadBytes && ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(byte)) != FALSE;
    }

    const AnsiString& Name() const override { return FName; }

    std::unique_ptr<TConverter> Decoder() const override;
    std::unique_ptr<TConverter> Encoder() const override;

    // How much of bytes, which start at a character, ends at one.
    std::size_t WholeCharacters(std::string_view bytes) const
    {
        switch (FCut) {
        case TCut::Nowhere:
            return 0;
        case TCut::AfterLeadBytes: {
            // A byte that is no lead byte ends a character, alone or as a
            // trail byte; the lead bytes after it pair up from there, so an
            // odd count of them leaves the last one waiting for its trail.
            // Found from the end, so that a piece is not walked twice.
            std::size_t leads = 0;
            while (leads < bytes.size() && FLeadByte[static_cast<unsigned char>(bytes[bytes.size() - 1 - leads])])
                ++leads;
            return bytes.size() - leads % 2;
        }
        case TCut::Anywhere:
            break;
        }
        return bytes.size();
    }

    bool CutsBetweenCharacters() const { return FCut != TCut::Nowhere; }

    // Appends bytes, whole characters, to text as UTF-8.
    bool DecodeWhole(std::string_view bytes, AnsiString& text) const
    {
        if (bytes.empty()) return true;
        if (bytes.size() > INT_MAX) return false;
        const int size = static_cast<int>(bytes.size());
        const DWORD flags = TakesFlags(FCodePage) ? MB_ERR_INVALID_CHARS : 0;
        const int length = ::MultiByteToWideChar(FCodePage, flags, bytes.data(), size, nullptr, 0);
        if (length <= 0) return false;
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        if (::MultiByteToWideChar(FCodePage, flags, bytes.data(), size, wide.data(), length) != length) return false;
        text += ToUtf8(wide);
        return true;
    }

    // Appends text, whole UTF-8 characters, to bytes in the code page.
    bool EncodeWhole(std::string_view text, AnsiString& bytes) const
    {
        if (text.empty()) return true;
        std::wstring wide;
        if (!ToUtf16(text, wide) || wide.size() > INT_MAX) return false;
        const int size = static_cast<int>(wide.size());
        const bool flagged = TakesFlags(FCodePage);
        const DWORD flags = flagged ? WC_NO_BEST_FIT_CHARS : 0;
        BOOL substituted = FALSE;
        BOOL* const told = flagged ? &substituted : nullptr;
        const int length = ::WideCharToMultiByte(FCodePage, flags, wide.data(), size, nullptr, 0, nullptr, told);
        if (length <= 0 || substituted) return false;
        const std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(length));
        return ::WideCharToMultiByte(FCodePage, flags, wide.data(), size, bytes.data() + at, length, nullptr, told) ==
                   length &&
               !substituted;
    }

private:
    UINT FCodePage;
    AnsiString FName;
    TCut FCut = TCut::Anywhere;
    bool FLeadByte[256];
};

// The code page calls convert whole characters and keep no state, so each
// piece goes through them up to its last whole character, and the rest is
// kept for the next piece.
class TCodePageConverter : public TLegacyCodec::TConverter {
public:
    TCodePageConverter(const TCodePageCodec& codec, bool decodes) : FCodec(codec), FDecodes(decodes) {}

    bool Convert(std::string_view in, AnsiString& out, bool last) override
    {
        if (FSpent) return false;
        const bool kept = !FKept.empty();
        if (kept) FKept.append(in);
        const std::string_view whole = kept ? std::string_view(FKept) : in;
        const std::size_t ready = last ? whole.size() : Ready(whole);
        const std::string_view now = whole.substr(0, ready);
        if (!(FDecodes ? FCodec.DecodeWhole(now, out) : FCodec.EncodeWhole(now, out))) {
            FSpent = true;
            return false;
        }
        if (kept) FKept.erase(0, ready);
        else FKept.assign(whole.substr(ready));
        return true;
    }

private:
    // How much of text, which starts at a character, can be converted now.
    std::size_t Ready(std::string_view text) const
    {
        if (!FCodec.CutsBetweenCharacters()) return 0;
        return FDecodes ? FCodec.WholeCharacters(text) : text.size() - CutUtf8Tail(text);
    }

    const TCodePageCodec& FCodec;
    const bool FDecodes;
    // What the last piece's end cut short, or all so far where the code page
    // cannot be cut.
    AnsiString FKept;
    bool FSpent = false;
};

std::unique_ptr<TLegacyCodec::TConverter> TCodePageCodec::Decoder() const
{
    return std::make_unique<TCodePageConverter>(*this, true);
}

std::unique_ptr<TLegacyCodec::TConverter> TCodePageCodec::Encoder() const
{
    return std::make_unique<TCodePageConverter>(*this, false);
}

} // namespace

std::unique_ptr<TLegacyCodec> TLegacyCodec::Named(const AnsiString& name)
{
    const UINT codePage = CodePageNamed(name);
    // UTF-8 and UTF-7 are no legacy encodings, and take none of the flags above.
    if (codePage == 0 || codePage == CP_UTF8 || codePage == CP_UTF7 || !::IsValidCodePage(codePage)) return nullptr;
    return std::make_unique<TCodePageCodec>(codePage, name);
}

const TLegacyCodec* TLegacyCodec::System()
{
    static const std::unique_ptr<TLegacyCodec> system = []() -> std::unique_ptr<TLegacyCodec> {
        const UINT codePage = ::GetACP();
        if (codePage == CP_UTF8 || !::IsValidCodePage(codePage)) return nullptr;
        return std::make_unique<TCodePageCodec>(codePage, NameOf(codePage));
    }();
    return system.get();
}
