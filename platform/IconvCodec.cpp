// The legacy encodings on POSIX, through the C library's iconv.
#include "platform/LegacyCodec.h"

#include <cerrno>
#include <iconv.h>

namespace {

// Converts in from the encoding from to the encoding to, appending to out;
// false where a sequence has no counterpart, is cut short, or would be
// converted only approximately.
bool Convert(const char* to, const char* from, std::string_view in, AnsiString& out)
{
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* input = const_cast<char*>(in.data());
    std::size_t inputLeft = in.size();
    bool ok = true;
    char buffer[16384];
    // A last call without input ends a stateful encoding's shift sequence.
    for (bool ending = false;;) {
        char* output = buffer;
        std::size_t outputLeft = sizeof buffer;
        const std::size_t result = ending ? ::iconv(cd, nullptr, nullptr, &output, &outputLeft)
                                          : ::iconv(cd, &input, &inputLeft, &output, &outputLeft);
        out.append(buffer, static_cast<std::size_t>(output - buffer));
        if (result == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            ok = false;
            break;
        }
        // Irreversible conversions are substitutes, which would change the text.
        if (result != 0) {
            ok = false;
            break;
        }
        if (ending) break;
        ending = true;
    }
    ::iconv_close(cd);
    return ok;
}

class TIconvCodec : public TLegacyCodec {
public:
    explicit TIconvCodec(AnsiString name) : FName(std::move(name)) {}

    const AnsiString& Name() const override { return FName; }

    bool Decode(std::string_view bytes, AnsiString& text) const override
    {
        return Convert("UTF-8", FName.c_str(), bytes, text);
    }

    bool Encode(std::string_view text, AnsiString& bytes) const override
    {
        return Convert(FName.c_str(), "UTF-8", text, bytes);
    }

private:
    AnsiString FName;
};

bool Opens(const char* to, const char* from)
{
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv_close(cd);
    return true;
}

} // namespace

std::unique_ptr<TLegacyCodec> TLegacyCodec::Named(const AnsiString& name)
{
    // iconv's suffixes (//TRANSLIT, //IGNORE) would make it substitute or drop
    // characters, which a rewrite must never do.
    if (name.empty() || name.find('/') != AnsiString::npos) return nullptr;
    if (!Opens("UTF-8", name.c_str()) || !Opens(name.c_str(), "UTF-8")) return nullptr;
    return std::make_unique<TIconvCodec>(name);
}

const TLegacyCodec* TLegacyCodec::System() { return nullptr; }
