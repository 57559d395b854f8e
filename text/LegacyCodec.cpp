#include "text/LegacyCodec.h"

// A whole text is the one-piece case of the system's converters.

bool TLegacyCodec::Decode(std::string_view bytes, AnsiString& text) const
{
    const std::unique_ptr<TConverter> decoder = Decoder();
    return decoder && decoder->Convert(bytes, text, true);
}

bool TLegacyCodec::Encode(std::string_view text, AnsiString& bytes) const
{
    const std::unique_ptr<TConverter> encoder = Encoder();
    return encoder && encoder->Convert(text, bytes, true);
}
