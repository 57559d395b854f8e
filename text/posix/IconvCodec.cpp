// The legacy encodings on POSIX, through the C library's iconv.
#include "text/LegacyCodec.h"

#include <cerrno>
#include <iconv.h>

namespace {

const iconv_t NoDescriptor = reinterpret_cast<iconv_t>(-1);

// One iconv descriptor, which keeps a stateful encoding's shift state from one
// piece to the next.
class TIconvConverter : public TLegacyCodec::TConverter {
public:
    explicit TIconvConverter(iconv_t descriptor) : FDescriptor(descriptor) {}
    ~TIconvConverter() override { ::iconv_close(FDescriptor); }
    TIconvConverter(const TIconvConverter&) = delete;
    TIconvConverter& operator=(const TIconvConverter&) = delete;

    bool Convert(std::string_view in, AnsiString& out, bool last) override
    {
        if (FSpent) return false;
        const bool kept = !FKept.empty();
        if (kept) FKept.append(in);
        const std::string_view whole = kept ? std::string_view(FKept) : in;
        // iconv takes no input at all as the end of the text.
        if (whole.empty() && !last) return true;
        char* input = const_cast<char*>(whole.data());
        std::size_t inputLeft = whole.size();
        char buffer[16384];
        // A last call without input ends a stateful encoding's shift sequence.
        for (bool ending = whole.empty();;) {
            char* output = buffer;
            std::size_t outputLeft = sizeof buffer;
            const std::size_t result = ending ? ::iconv(FDescriptor, nullptr, nullptr, &output, &outputLeft)
                                              : ::iconv(FDescriptor, &input, &inputLeft, &output, &outputLeft);
            out.append(buffer, static_cast<std::size_t>(output - buffer));
            if (result == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                // A sequence that the piece's end cuts short waits for the next piece.
                if (errno == EINVAL && !ending && !last) break;
                FSpent = true;
                return false;
            }
            // Irreversible conversions are substitutes, which would change the text.
            if (result != 0) {
                FSpent = true;
                return false;
            }
            if (ending || !last) break;
            ending = true;
        }
        if (kept) FKept.erase(0, whole.size() - inputLeft);
        else FKept.assign(input, inputLeft);
        return true;
    }

private:
    iconv_t FDescriptor;
    // The start of a sequence that the last piece's end cut short.
    AnsiString FKept;
    bool FSpent = false;
};

std::unique_ptr<TLegacyCodec::TConverter> Opened(const char* to, const char* from)
{
    const iconv_t descriptor = ::iconv_open(to, from);
    if (descriptor == NoDescriptor) return nullptr;
    return std::make_unique<TIconvConverter>(descriptor);
}

class TIconvCodec : public TLegacyCodec {
public:
    explicit TIconvCodec(AnsiString name) : FName(std::move(name)) {}

    const AnsiString& Name() const override { return FName; }

    std::unique_ptr<TConverter> Decoder() const override { return Opened("UTF-8", FName.c_str()); }

    std::unique_ptr<TConverter> Encoder() const override { return Opened(FName.c_str(), "UTF-8"); }

private:
    AnsiString FName;
};

} // namespace

std::unique_ptr<TLegacyCodec> TLegacyCodec::Named(const AnsiString& name)
{
    // iconv's suffixes (//TRANSLIT, //IGNORE) would make it substitute or drop
    // characters, which a rewrite must never do.
    if (name.empty() || name.find('/') != AnsiString::npos) return nullptr;
    if (!Opened("UTF-8", name.c_str()) || !Opened(name.c_str(), "UTF-8")) return nullptr;
    return std::make_unique<TIconvCodec>(name);
}

const TLegacyCodec* TLegacyCodec::System() { return nullptr; }
